// Fuzz target: the door_sys reader and its write-back.
#include "fuzz/drop_text_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return drop_fuzz::run(kit::drop::read_door_sys, data, size);
}
