// The telnet decoder and encoder. Options are negotiated the way RFC 1143 keeps peers out of
// loops: an answer only when the state changes, a request we already agreed to is an
// acknowledgement and goes unanswered, and a refusal is given once per option.
#include "platform/telnet.hpp"

namespace kit::platform {

namespace {

// The options the door will turn on at its own side, and at the caller's.
bool door_supports(std::uint8_t option)
{
    return option == telnet_echo || option == telnet_sga || option == telnet_binary;
}

bool caller_may(std::uint8_t option) { return option == telnet_sga || option == telnet_binary; }

void send(TelnetState& st, std::string& reply, std::uint8_t verb, std::uint8_t option)
{
    if (st.answers[option] >= telnet_answers_max)
        return;
    ++st.answers[option];
    reply.push_back(static_cast<char>(telnet_iac));
    reply.push_back(static_cast<char>(verb));
    reply.push_back(static_cast<char>(option));
}

// A request for one side of an option to be on (enable) or off, answered by the Q method:
// `accept` tells whether that side may be on, `agree` and `refuse` are the verbs that answer.
void negotiate(TelnetState& st, std::string& reply, bool enable, std::uint8_t option, TelnetOption& side,
               bool& refused, bool accept, std::uint8_t agree, std::uint8_t refuse)
{
    if (enable) {
        switch (side) {
        case TelnetOption::no:
            if (accept) {
                side = TelnetOption::yes;
                send(st, reply, agree, option);
            } else if (!refused) {
                refused = true;
                send(st, reply, refuse, option);
            }
            break;
        case TelnetOption::yes: break;
        case TelnetOption::want_yes: side = TelnetOption::yes; break;
        case TelnetOption::want_no: side = TelnetOption::no; break; // a refusal answered with a request
        }
    } else {
        if (side == TelnetOption::yes)
            send(st, reply, refuse, option);
        side = TelnetOption::no;
    }
}

// DO or DONT: about the door's own side of the option.
void on_do(TelnetState& st, std::string& reply, bool enable, std::uint8_t option)
{
    negotiate(st, reply, enable, option, st.us[option], st.refused_us[option], door_supports(option), telnet_will,
              telnet_wont);
}

// WILL or WONT: about the caller's side of the option.
void on_will(TelnetState& st, std::string& reply, bool enable, std::uint8_t option)
{
    negotiate(st, reply, enable, option, st.him[option], st.refused_him[option], caller_may(option), telnet_do,
              telnet_dont);
}

void on_option(TelnetState& st, std::string& reply, std::uint8_t verb, std::uint8_t option)
{
    switch (verb) {
    case telnet_do: on_do(st, reply, true, option); break;
    case telnet_dont: on_do(st, reply, false, option); break;
    case telnet_will: on_will(st, reply, true, option); break;
    case telnet_wont: on_will(st, reply, false, option); break;
    default: break;
    }
}

} // namespace

void telnet_offer(TelnetState& st, std::string& reply)
{
    for (std::uint8_t option : {telnet_echo, telnet_sga}) {
        if (st.us[option] != TelnetOption::no)
            continue;
        st.us[option] = TelnetOption::want_yes;
        send(st, reply, telnet_will, option);
    }
}

std::size_t telnet_decode(TelnetState& st, std::span<const std::uint8_t> in,
                          std::span<std::uint8_t> keys, std::string& reply)
{
    std::size_t out = 0;
    auto put = [&](std::uint8_t key) {
        if (out < keys.size())
            keys[out++] = key;
    };
    for (const std::uint8_t b : in) {
        switch (st.phase) {
        case TelnetPhase::cr:
            st.phase = TelnetPhase::data;
            if (b == 0 || b == '\n')
                break; // the rest of an Enter
            [[fallthrough]];
        case TelnetPhase::data:
            if (b == telnet_iac) {
                st.phase = TelnetPhase::iac;
            } else {
                put(b);
                if (b == '\r')
                    st.phase = TelnetPhase::cr;
            }
            break;
        case TelnetPhase::iac:
            if (b == telnet_iac) {
                put(b);
                st.phase = TelnetPhase::data;
            } else if (b >= telnet_will) {
                st.verb = b;
                st.phase = TelnetPhase::option;
            } else if (b == telnet_sb) {
                st.sub_length = 0;
                st.phase = TelnetPhase::sub;
            } else {
                st.phase = TelnetPhase::data; // NOP, GA, AYT, a stray SE and the like
            }
            break;
        case TelnetPhase::option:
            on_option(st, reply, st.verb, b);
            st.phase = TelnetPhase::data;
            break;
        case TelnetPhase::sub:
        case TelnetPhase::sub_iac:
            if (st.phase == TelnetPhase::sub_iac) {
                if (b == telnet_se) {
                    st.phase = TelnetPhase::data;
                    break;
                }
                // IAC IAC is a data byte of the subnegotiation; anything else is malformed and
                // skipped with it.
                st.phase = TelnetPhase::sub;
            } else if (b == telnet_iac) {
                st.phase = TelnetPhase::sub_iac;
                break;
            }
            if (++st.sub_length > telnet_sub_max) {
                // The peer never ends it: give up, so the caller's keys come through again.
                ++st.subs_given_up;
                st.phase = TelnetPhase::data;
            }
            break;
        }
    }
    return out;
}

void telnet_encode(std::string_view bytes, std::string& out)
{
    out.reserve(out.size() + bytes.size());
    for (char c : bytes) {
        out.push_back(c);
        if (static_cast<std::uint8_t>(c) == telnet_iac)
            out.push_back(c);
    }
}

} // namespace kit::platform
