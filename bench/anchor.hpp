// Anchors for the door's benchmarks: programs that do only what cannot be avoided, measured in
// the same run as the door and taking turns with it, so that the load of the machine moves both
// sides alike and a goal judges the door's own share.
//
// - The page anchor replays what the door sent to a caller, on the same kind of pty: its bytes
//   in the same pieces, each piece followed by the same wait (an answer to a terminal query, or
//   a key). What it costs beyond the waits is the least any program can cost in the door's place.
// - The idle anchor waits for a key as a door must, waking once a second for its checks.
//
// The anchors are one small program of their own (bench/anchor/page_anchor.cpp, ANCHOR_BIN), so
// that they load no more than any program must: "page-anchor --replay FILE" or "page-anchor --idle".
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// One piece of a replayed session and the wait after it.
struct ReplayStep {
    std::string bytes;      // sent in one write
    std::string until;      // waited for after it: these bytes from the caller ("" for any byte)
    int timeout_ms = -1;    // at most this long (-1: for good)
};

// A session's steps in a file: per step the wait's timeout, the lengths of `until` and `bytes`
// on one line, then the two texts.
inline std::string encode_replay(const std::vector<ReplayStep>& steps)
{
    std::string out;
    for (const ReplayStep& s : steps)
        out += std::to_string(s.timeout_ms) + " " + std::to_string(s.until.size()) + " " +
               std::to_string(s.bytes.size()) + "\n" + s.until + s.bytes;
    return out;
}

inline std::vector<ReplayStep> decode_replay(const std::string& text)
{
    std::vector<ReplayStep> steps;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos)
            break;
        std::istringstream head(text.substr(at, eol - at));
        ReplayStep s;
        std::size_t until = 0, bytes = 0;
        head >> s.timeout_ms >> until >> bytes;
        at = eol + 1;
        s.until = text.substr(at, until);
        s.bytes = text.substr(at + until, bytes);
        at += until + bytes;
        steps.push_back(std::move(s));
    }
    return steps;
}

// The door's output cut into steps: after each text of `cuts`, found in turn, the wait given
// with it; the rest last, with no wait.
struct ReplayCut {
    std::string after;      // the piece ends after this text (its next occurrence)
    std::string until;
    int timeout_ms = -1;
};
inline bool cut_replay(std::string_view output, const std::vector<ReplayCut>& cuts, std::vector<ReplayStep>& steps)
{
    steps.clear();
    std::size_t from = 0;
    for (const ReplayCut& c : cuts) {
        const std::size_t at = output.find(c.after, from);
        if (at == std::string_view::npos)
            return false;
        const std::size_t end = at + c.after.size();
        steps.push_back({std::string(output.substr(from, end - from)), c.until, c.timeout_ms});
        from = end;
    }
    steps.push_back({std::string(output.substr(from)), "", 0});
    return true;
}

// The programs measured: the build's own unless BENCH_ZANIBUSS or BENCH_JOKES name others (an
// older build, to compare).
#ifdef ZANIBUSS_BIN
inline std::string door_program()
{
    const char* other = std::getenv("BENCH_ZANIBUSS");
    return other && *other ? other : ZANIBUSS_BIN;
}
inline std::string jokes_program()
{
    const char* other = std::getenv("BENCH_JOKES");
    return other && *other ? other : JOKES_BIN;
}
#endif

// The median of the values (0 for none).
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value below which the share p of them lies (nearest rank).
inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

} // namespace bench
