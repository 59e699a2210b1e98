// The telnet layer of a socket caller: takes the protocol's commands out of the incoming bytes,
// answers option requests, and escapes 255 in what goes out. Pure functions over buffers; the
// decoder's state survives any split of a sequence between two reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit::platform {

// Command bytes.
inline constexpr std::uint8_t telnet_se = 240;   // end of subnegotiation
inline constexpr std::uint8_t telnet_sb = 250;   // start of subnegotiation
inline constexpr std::uint8_t telnet_will = 251;
inline constexpr std::uint8_t telnet_wont = 252;
inline constexpr std::uint8_t telnet_do = 253;
inline constexpr std::uint8_t telnet_dont = 254;
inline constexpr std::uint8_t telnet_iac = 255;

// Options the door takes part in.
inline constexpr std::uint8_t telnet_binary = 0;
inline constexpr std::uint8_t telnet_echo = 1;
inline constexpr std::uint8_t telnet_sga = 3;    // suppress go-ahead

// Subnegotiation bytes skipped at most; a longer one is given up and its rest read as data.
inline constexpr std::size_t telnet_sub_max = 512;

// Where the decoder stands between two bytes.
enum class TelnetPhase : std::uint8_t {
    data,     // ordinary bytes
    cr,       // a CR was delivered; a NUL or LF right after it belongs to it
    iac,      // IAC seen
    option,   // WILL/WONT/DO/DONT seen, its option byte to come
    sub,      // inside IAC SB ... IAC SE
    sub_iac,  // IAC inside a subnegotiation
};

// One side of one option (RFC 1143's states, without the queue bits).
enum class TelnetOption : std::uint8_t {
    no,        // off, nothing asked
    yes,       // on
    want_yes,  // we asked for it on, waiting for the answer
    want_no,   // we asked for it off, waiting for the answer
};

struct TelnetState {
    TelnetPhase phase = TelnetPhase::data;
    std::uint8_t verb = 0;               // the WILL/WONT/DO/DONT awaiting its option byte
    std::size_t sub_length = 0;          // bytes of the current subnegotiation skipped so far
    std::size_t subs_given_up = 0;       // subnegotiations longer than telnet_sub_max
    std::array<TelnetOption, 256> us{};  // options on the door's side (WILL/WONT)
    std::array<TelnetOption, 256> him{}; // options on the caller's side (DO/DONT)
    std::array<bool, 256> refused_us{};  // WONT sent for this option: a repeated DO goes unanswered
    std::array<bool, 256> refused_him{}; // DONT sent for this option: a repeated WILL goes unanswered
    std::array<std::uint8_t, 256> answers{}; // answers sent per option, capped, so that a peer
                                             // flipping an option cannot hold the door in a loop
};

// Answers given per option at most.
inline constexpr std::uint8_t telnet_answers_max = 8;

// The opening offer as BBS doors make it: the door echoes and needs no go-ahead.
void telnet_offer(TelnetState& state, std::string& reply);

// Decodes incoming bytes. The keys go to `keys`, which must hold in.size() bytes and may be the
// same memory as `in`; answers to the caller's requests are appended to `reply`, to be sent as
// they are. Returns the number of keys. IAC IAC is the key 255; CR NUL and CR LF are one CR.
std::size_t telnet_decode(TelnetState& state, std::span<const std::uint8_t> in,
                          std::span<std::uint8_t> keys, std::string& reply);

// Appends bytes for the caller with every 255 doubled.
void telnet_encode(std::string_view bytes, std::string& out);

} // namespace kit::platform
