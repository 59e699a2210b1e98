// Fuzz target for the telnet decoder: any bytes, cut into chunks anywhere, give the same keys and
// answers as in one piece, never more keys than bytes, and answers that are whole option commands.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/telnet.hpp"

namespace {

using namespace kit::platform;

struct Result {
    std::string keys;
    std::string reply;
};

Result decode(const std::uint8_t* data, std::size_t size, std::size_t chunk)
{
    TelnetState st;
    Result r;
    std::vector<std::uint8_t> keys(chunk);
    for (std::size_t at = 0; at < size; at += chunk) {
        std::size_t n = size - at < chunk ? size - at : chunk;
        std::size_t got = telnet_decode(st, {data + at, n}, {keys.data(), n}, r.reply);
        if (got > n)
            std::abort();
        r.keys.append(reinterpret_cast<const char*>(keys.data()), got);
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 16;
    ++data;
    --size;
    Result whole = decode(data, size, size == 0 ? 1 : size);
    Result pieces = decode(data, size, chunk);
    if (whole.keys != pieces.keys || whole.reply != pieces.reply || whole.keys.size() > size)
        std::abort();
    if (whole.reply.size() % 3 != 0)
        std::abort();
    for (std::size_t i = 0; i < whole.reply.size(); i += 3) {
        auto iac = static_cast<std::uint8_t>(whole.reply[i]);
        auto verb = static_cast<std::uint8_t>(whole.reply[i + 1]);
        if (iac != telnet_iac || verb < telnet_will)
            std::abort();
    }

    // What the door sends comes back as it was, CRs aside.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::erase(text, '\r');
    std::string wire;
    telnet_encode(text, wire);
    Result back = decode(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), chunk);
    if (back.keys != text || !back.reply.empty())
        std::abort();
    return 0;
}
