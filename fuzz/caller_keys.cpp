// Fuzz target for the caller-key decoder: any bytes, cut into pieces anywhere but arriving at
// one moment, give the same keys as in one piece; never more keys than bytes, nothing held once
// the line has been quiet, and no ESC right before a "[" or "O" that came with it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/kit/input/caller_keys.hpp"

namespace {

constexpr int wait_ms = 50;

std::string decode(const std::uint8_t* data, std::size_t size, std::size_t chunk, bool fold)
{
    kit::CallerKeyDecoder d;
    std::string keys;
    for (std::size_t at = 0; at < size; at += chunk) {
        std::size_t n = size - at < chunk ? size - at : chunk;
        for (std::size_t i = 0; i < n; ++i)
            kit::caller_keys_feed(d, data[at + i], 0, fold, keys);
        kit::caller_keys_expire(d, 0, wait_ms, keys); // a look at the line in between: not yet due
    }
    kit::caller_keys_expire(d, wait_ms, wait_ms, keys);
    if (!d.held.empty() || kit::caller_keys_due_ms(d, wait_ms, wait_ms) != -1)
        std::abort();
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 16;
    const bool fold = data[0] & 0x80;
    ++data;
    --size;
    std::string whole = decode(data, size, size == 0 ? 1 : size, fold);
    std::string pieces = decode(data, size, chunk, fold);
    if (whole != pieces || whole.size() > size)
        std::abort();
    // (A report taken out between an ESC and a later "[" leaves the two side by side.)
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const bool reports = in.find_first_of("RMm") != std::string_view::npos ||
                         in.find("200~") != std::string_view::npos || in.find("201~") != std::string_view::npos;
    for (std::size_t i = 0; !reports && i + 1 < whole.size(); ++i)
        if (whole[i] == '\x1b' && (whole[i + 1] == '[' || whole[i + 1] == 'O'))
            std::abort();
    return 0;
}
