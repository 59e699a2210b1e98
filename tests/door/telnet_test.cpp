// The telnet layer: keys and answers for every sequence, however the bytes are split between
// reads; option negotiation without loops; the subnegotiation cap; 255 doubled on the way out.
#include "platform/telnet.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kit::platform;

constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb', SB = '\xfa',
               SE = '\xf0', NOP = '\xf1', GA = '\xf9', AYT = '\xf6';
constexpr char ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, BINARY = 0;

std::string bytes(std::initializer_list<char> list) { return std::string(list); }

struct Decoded {
    std::string keys;
    std::string reply;
};

// Feeds `input` in the chunks that `cuts` (ascending offsets) mark out.
Decoded decode_in_chunks(TelnetState& st, const std::string& input, const std::vector<std::size_t>& cuts)
{
    Decoded d;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(input.size());
    for (std::size_t to : ends) {
        std::vector<std::uint8_t> chunk(input.begin() + static_cast<long>(from), input.begin() + static_cast<long>(to));
        std::vector<std::uint8_t> keys(chunk.size());
        std::size_t n = telnet_decode(st, chunk, keys, d.reply);
        d.keys.append(keys.begin(), keys.begin() + static_cast<long>(n));
        from = to;
    }
    return d;
}

Decoded decode_whole(const std::string& input)
{
    TelnetState st;
    return decode_in_chunks(st, input, {});
}

struct Case {
    const char* name;
    std::string input;
    std::string keys;
    std::string reply;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"plain text", "hello", "hello", ""},
        {"IAC IAC is the byte 255", bytes({'a', IAC, IAC, 'b'}), bytes({'a', IAC, 'b'}), ""},
        {"two 255s", bytes({IAC, IAC, IAC, IAC}), bytes({IAC, IAC}), ""},
        {"CR NUL is one Enter", bytes({'x', '\r', '\0', 'y'}), "x\ry", ""},
        {"CR LF is one Enter", "x\r\ny", "x\ry", ""},
        {"CR alone stays", "x\ry", "x\ry", ""},
        {"two Enters", bytes({'\r', '\0', '\r', '\n'}), "\r\r", ""},
        {"CR CR LF", "\r\r\n", "\r\r", ""},
        {"CR then IAC IAC", bytes({'\r', IAC, IAC}), bytes({'\r', IAC}), ""},
        {"LF alone stays", "a\nb", "a\nb", ""},
        {"NUL alone stays", bytes({'a', '\0'}), bytes({'a', '\0'}), ""},
        {"DO ECHO accepted", bytes({IAC, DO, ECHO}), "", bytes({IAC, WILL, ECHO})},
        {"DO SGA accepted", bytes({IAC, DO, SGA}), "", bytes({IAC, WILL, SGA})},
        {"WILL SGA accepted", bytes({IAC, WILL, SGA}), "", bytes({IAC, DO, SGA})},
        {"WILL BINARY accepted", bytes({IAC, WILL, BINARY}), "", bytes({IAC, DO, BINARY})},
        {"DO TTYPE refused", bytes({IAC, DO, TTYPE}), "", bytes({IAC, WONT, TTYPE})},
        {"WILL NAWS refused", bytes({IAC, WILL, NAWS}), "", bytes({IAC, DONT, NAWS})},
        {"WILL ECHO refused: the door echoes", bytes({IAC, WILL, ECHO}), "", bytes({IAC, DONT, ECHO})},
        {"refusal given once", bytes({IAC, DO, TTYPE, IAC, DO, TTYPE, IAC, WILL, NAWS, IAC, WILL, NAWS}), "",
         bytes({IAC, WONT, TTYPE, IAC, DONT, NAWS})},
        {"acceptance given once", bytes({IAC, DO, ECHO, IAC, DO, ECHO}), "", bytes({IAC, WILL, ECHO})},
        {"WONT and DONT of what is off: silence", bytes({IAC, WONT, NAWS, IAC, DONT, TTYPE}), "", ""},
        {"DONT after DO turns it off", bytes({IAC, DO, ECHO, IAC, DONT, ECHO}), "",
         bytes({IAC, WILL, ECHO, IAC, WONT, ECHO})},
        {"WONT after WILL turns it off", bytes({IAC, WILL, SGA, IAC, WONT, SGA}), "",
         bytes({IAC, DO, SGA, IAC, DONT, SGA})},
        {"subnegotiation skipped", bytes({'a', IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, 'b'}), "ab", ""},
        {"255 inside a subnegotiation", bytes({IAC, SB, TTYPE, 0, IAC, IAC, 'x', IAC, SE, 'z'}), "z", ""},
        {"CR and IAC inside a subnegotiation", bytes({IAC, SB, TTYPE, '\r', IAC, '\r', IAC, SE, '\n'}), "\n", ""},
        {"empty subnegotiation", bytes({IAC, SB, IAC, SE, 'q'}), "q", ""},
        {"NOP, GA, AYT and a stray SE ignored", bytes({'1', IAC, NOP, '2', IAC, GA, '3', IAC, AYT, IAC, SE, '4'}),
         "1234", ""},
        {"keys between negotiations",
         bytes({'j', IAC, WILL, NAWS, '\r', '\0', IAC, DO, SGA, IAC, IAC, IAC, SB, NAWS, 1, 2, IAC, SE, '\x1b'}),
         bytes({'j', '\r', IAC, '\x1b'}), bytes({IAC, DONT, NAWS, IAC, WILL, SGA})},
    };
    return table;
}

TEST(TelnetDecode, WholeSequences)
{
    for (const Case& c : cases()) {
        Decoded d = decode_whole(c.input);
        EXPECT_EQ(d.keys, c.keys) << c.name;
        EXPECT_EQ(d.reply, c.reply) << c.name;
    }
}

TEST(TelnetDecode, EverySplitIntoTwoAndThreeChunks)
{
    for (const Case& c : cases()) {
        const std::size_t n = c.input.size();
        for (std::size_t a = 0; a <= n; ++a) {
            for (std::size_t b = a; b <= n; ++b) {
                TelnetState st;
                Decoded d = decode_in_chunks(st, c.input, {a, b});
                ASSERT_EQ(d.keys, c.keys) << c.name << " cut at " << a << " and " << b;
                ASSERT_EQ(d.reply, c.reply) << c.name << " cut at " << a << " and " << b;
            }
        }
    }
}

TEST(TelnetDecode, OneByteAtATime)
{
    for (const Case& c : cases()) {
        std::vector<std::size_t> cuts;
        for (std::size_t i = 1; i < c.input.size(); ++i)
            cuts.push_back(i);
        TelnetState st;
        Decoded d = decode_in_chunks(st, c.input, cuts);
        EXPECT_EQ(d.keys, c.keys) << c.name;
        EXPECT_EQ(d.reply, c.reply) << c.name;
    }
}

TEST(TelnetDecode, InPlace)
{
    std::string in = bytes({'a', IAC, IAC, '\r', '\0', IAC, DO, TTYPE, 'b'});
    std::vector<std::uint8_t> buf(in.begin(), in.end());
    TelnetState st;
    std::string reply;
    std::size_t n = telnet_decode(st, buf, buf, reply);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(n)), bytes({'a', IAC, '\r', 'b'}));
    EXPECT_EQ(reply, bytes({IAC, WONT, TTYPE}));
}

TEST(TelnetDecode, KeysNeverWrittenPastTheirBuffer)
{
    TelnetState st;
    std::string reply;
    std::vector<std::uint8_t> in(10, 'k');
    std::vector<std::uint8_t> keys(4, 0);
    EXPECT_EQ(telnet_decode(st, in, keys, reply), 4u);
}

TEST(TelnetOffer, AnswersToTheOfferAreAcknowledgements)
{
    TelnetState st;
    std::string reply;
    telnet_offer(st, reply);
    EXPECT_EQ(reply, bytes({IAC, WILL, ECHO, IAC, WILL, SGA}));

    // The caller agrees to ECHO and refuses SGA: neither is answered again.
    Decoded d = decode_in_chunks(st, bytes({IAC, DO, ECHO, IAC, DONT, SGA}), {});
    EXPECT_EQ(d.reply, "");
    EXPECT_EQ(st.us[static_cast<unsigned char>(ECHO)], TelnetOption::yes);
    EXPECT_EQ(st.us[static_cast<unsigned char>(SGA)], TelnetOption::no);

    // A repeated DO ECHO is still an acknowledgement; a later DONT ECHO is agreed to.
    d = decode_in_chunks(st, bytes({IAC, DO, ECHO, IAC, DONT, ECHO}), {});
    EXPECT_EQ(d.reply, bytes({IAC, WONT, ECHO}));

    // Offering twice sends nothing while an offer is out or settled.
    TelnetState again;
    std::string first, second;
    telnet_offer(again, first);
    telnet_offer(again, second);
    EXPECT_EQ(second, "");
}

TEST(TelnetNegotiation, APeerFlippingAnOptionIsAnsweredAFewTimesOnly)
{
    std::string storm;
    for (int i = 0; i < 1000; ++i)
        storm += bytes({IAC, DO, ECHO, IAC, DONT, ECHO, IAC, WILL, SGA, IAC, WONT, SGA, IAC, DO, TTYPE});
    Decoded d = decode_whole(storm);
    EXPECT_EQ(d.keys, "");
    EXPECT_LE(d.reply.size(), 3u * (2u * telnet_answers_max + 1u));
}

TEST(TelnetSubnegotiation, AnUnendedOneIsGivenUpAfterTheCap)
{
    std::string in = bytes({IAC, SB});
    in += std::string(telnet_sub_max + 40, 'a');
    TelnetState st;
    Decoded d = decode_in_chunks(st, in, {7, 300});
    EXPECT_EQ(d.keys, std::string(39, 'a'));
    EXPECT_EQ(st.subs_given_up, 1u);
    EXPECT_EQ(st.phase, TelnetPhase::data);
}

TEST(TelnetEncode, DoublesEvery255AndNothingElse)
{
    std::string out;
    telnet_encode(bytes({'a', IAC, '\r', '\n', '\0', IAC, IAC}), out);
    EXPECT_EQ(out, bytes({'a', IAC, IAC, '\r', '\n', '\0', IAC, IAC, IAC, IAC}));
    out = "kept";
    telnet_encode("", out);
    EXPECT_EQ(out, "kept");
}

TEST(TelnetEncode, DecodesBackToEveryByteButCr)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != '\r')
            all.push_back(static_cast<char>(b));
    std::string wire;
    telnet_encode(all, wire);
    EXPECT_EQ(wire.size(), all.size() + 1);
    EXPECT_EQ(decode_whole(wire).keys, all);
}

} // namespace
