// Fuzz target for the caller's character set: any bytes, cut into chunks anywhere, give the same
// keys and the same UTF-8 as in one piece, never more keys than bytes; every glyph of the upper
// half sent and typed back is the byte it came from, on a UTF-8 caller's line and, arriving whole,
// on a CP437 caller's. Any bytes on a CP437 caller's line give no more keys than bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/charset.hpp"

namespace {

using namespace kit::platform;

std::string keys_of(const std::uint8_t* data, std::size_t size, std::size_t chunk)
{
    CharsetState cs;
    cs.utf8 = true;
    std::string keys;
    std::vector<std::uint8_t> out(chunk + 1);
    for (std::size_t at = 0; at < size; at += chunk) {
        std::size_t n = size - at < chunk ? size - at : chunk;
        std::size_t got = charset_decode(cs, {data + at, n}, out.data());
        if (got > n + 1)
            std::abort();
        keys.append(reinterpret_cast<const char*>(out.data()), got);
    }
    return keys;
}

std::string sent(CallerStream stream, const std::uint8_t* data, std::size_t size, std::size_t chunk)
{
    CharsetState cs;
    cs.utf8 = true;
    cs.stream = stream;
    std::string out;
    for (std::size_t at = 0; at < size; at += chunk) {
        std::size_t n = size - at < chunk ? size - at : chunk;
        charset_encode(cs, {reinterpret_cast<const char*>(data + at), n}, out);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 16;
    const auto stream = static_cast<CallerStream>(data[0] / 16 % 3);
    ++data;
    --size;
    const std::size_t whole_chunk = size == 0 ? 1 : size;

    std::string keys = keys_of(data, size, whole_chunk);
    if (keys != keys_of(data, size, chunk) || keys.size() > size)
        std::abort();
    std::vector<std::uint8_t> raw(data, data + size);
    if (fold_utf8_keys(raw.data(), raw.size()) > size)
        std::abort();

    std::string out = sent(stream, data, size, whole_chunk);
    if (out != sent(stream, data, size, chunk))
        std::abort();
    // Sent back as typed: every byte of 0x80 or above comes back as itself (AVATAR argument
    // bytes are numbers for the terminal, sent as they are).
    if (stream == CallerStream::avatar)
        return 0;
    std::string back = keys_of(reinterpret_cast<const std::uint8_t*>(out.data()), out.size(), whole_chunk);
    std::string high_in, high_back;
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] >= 0x80)
            high_in += static_cast<char>(data[i]);
    for (char c : back)
        if (static_cast<std::uint8_t>(c) >= 0x80)
            high_back += c;
    if (high_in != high_back)
        std::abort();
    // A CP437 caller's line takes the same UTF-8, arriving whole, as the same keys.
    std::vector<std::uint8_t> folded(out.begin(), out.end());
    folded.resize(fold_utf8_keys(folded.data(), folded.size()));
    if (std::string(folded.begin(), folded.end()) != back)
        std::abort();
    return 0;
}
