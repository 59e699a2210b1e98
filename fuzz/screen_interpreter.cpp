// Fuzzes the local screen's ANSI and AVATAR interpreter: any bytes, split anywhere, must leave
// the cursor inside the caller's 25 rows, the status line untouched, and give the same screen as the
// bytes fed in one piece.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "door/kit/screen/local_screen.hpp"
#include "door/kit/screen/status_line.hpp"
#include "door/kit/session.hpp"

namespace {

bool same(const kit::LocalScreen& a, const kit::LocalScreen& b)
{
    return std::memcmp(a.cells.data(), b.cells.data(), sizeof a.cells) == 0 && a.row == b.row &&
           a.col == b.col && a.attr == b.attr && a.parser.state == b.parser.state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the status line page, where the stream is split and (its top bit)
    // whether AVATAR is spoken.
    int page = data[0] % 10;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    std::size_t cut = bytes.empty() ? 0 : (data[0] * 7919u) % (bytes.size() + 1);

    static kit::Session session;
    session.user_name = "Fuzz Caller";
    kit::LocalScreen whole, split;
    kit::screen_init(whole);
    kit::draw_status_line(whole, session, page);
    whole.avatar = (data[0] & 0x80) != 0;
    split = whole;
    const kit::LocalScreen start = whole;

    kit::screen_feed(whole, bytes);
    kit::screen_feed(split, bytes.first(cut));
    kit::screen_feed(split, bytes.subspan(cut));

    if (!same(whole, split))
        __builtin_trap();
    if (whole.row < 0 || whole.row >= kit::screen_rows || whole.col < 0 ||
        whole.col >= kit::screen_columns)
        __builtin_trap();
    // The caller's bytes never reach the status line's rows.
    for (int row = kit::status_row; row < kit::model_rows; ++row)
        for (int col = 0; col < kit::screen_columns; ++col) {
            const kit::Cell& a = kit::cell_at(whole, row, col);
            const kit::Cell& b = kit::cell_at(start, row, col);
            if (a.ch != b.ch || a.attr != b.attr)
                __builtin_trap();
        }
    return 0;
}
