// Throughput of the telnet layer: a caller's input with Enter as CR NUL, 255s and negotiations
// among the keys, decoded in 256-byte reads as the channel does; and output with 255s encoded.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/telnet.hpp"

// Measures decoding and encoding apart, 50 rounds each, and prints the fastest round of each, the
// one least disturbed by other work on the machine. Decoding runs through about 1 MiB of input;
// encoding repeats one short page 1,000 times per round.
int main()
{
    using namespace kit::platform;
    using clock = std::chrono::steady_clock;

    std::string sample;
    while (sample.size() < (1u << 20)) {
        sample += "Noch einen Witz, bitte";
        // The length 2 is needed: without it the string would end before the NUL.
        sample += std::string("\r\0", 2);
        sample += "\xff\xff";
        static const char negotiation[] = "\xff\xfd\x01\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0";
        // The array holds zero bytes, so its length comes from sizeof, less the closing NUL. One
        // pass adds 22 + 2 + 2 + 15 = 41 bytes.
        sample.append(negotiation, sizeof negotiation - 1);
    }
    std::vector<std::uint8_t> in(sample.begin(), sample.end());
    std::vector<std::uint8_t> keys(256);

    const int rounds = 50;
    double best_decode = 1e9;
    std::size_t kept = 0;
    for (int r = 0; r < rounds; ++r) {
        // One state serves a whole round: 256 is no multiple of 41, so reads end at shifting
        // places, also inside a sequence that the next read has to finish.
        TelnetState st;
        std::string reply;
        auto t0 = clock::now();
        for (std::size_t at = 0; at < in.size(); at += 256) {
            std::size_t n = std::min<std::size_t>(256, in.size() - at);
            kept += telnet_decode(st, {in.data() + at, n}, {keys.data(), n}, reply);
        }
        best_decode = std::min(best_decode, std::chrono::duration<double>(clock::now() - t0).count());
    }

    std::string page;
    for (int i = 0; i < 14; ++i)
        page += "\x1b[" + std::to_string(i + 4) + ";4H\x1b[1;36mZeile mit einem \xff und Umlauten \x84\x94\x81";
    double best_encode = 1e9;
    std::size_t out_bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        std::string out;
        auto t0 = clock::now();
        for (int i = 0; i < 1000; ++i) {
            out.clear();
            telnet_encode(page, out);
        }
        best_encode = std::min(best_encode, std::chrono::duration<double>(clock::now() - t0).count());
        out_bytes = out.size();
    }

    const double mb = static_cast<double>(in.size()) / (1 << 20);
    // kept adds up over all rounds, so the division gives the keys of one.
    std::printf("telnet decode: %.0f MB/s (%zu bytes in 256-byte reads, best of %d; %zu keys)\n",
                mb / best_decode, in.size(), rounds, kept / rounds);
    // The page size is multiplied by 1,000 because each timed round encodes the page that often.
    std::printf("telnet encode: %.0f MB/s (a %zu-byte joke page, %zu bytes on the wire)\n",
                static_cast<double>(page.size()) * 1000 / (1 << 20) / best_encode, page.size(), out_bytes);
    return 0;
}
