// Fuzz target: the chain_txt reader and its write-back.
#include "fuzz/drop_text_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return drop_fuzz::run(kit::drop::read_chain_txt, data, size);
}
