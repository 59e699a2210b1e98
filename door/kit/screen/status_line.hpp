// The status line on the local screen's two rows below the caller's: the caller (page 0), the
// system operator's keys (page 1), the terminal and drop file (page 2); page 8 shows none.
#pragma once

#include <string_view>

#include "door/kit/screen/local_screen.hpp"

namespace kit {

struct Session;

// The status line on its own two rows for page 0..7; page 8 removes it. Any other page counts
// as 0. Pages 3..7 repeat the first three. The caller's rows are never touched.
void draw_status_line(LocalScreen& s, const Session& session, int page);
// The status line drawn again on the session's page, with the session's values as they are now.
void redraw_status_line(LocalScreen& s, const Session& session);
// The name of the caller's terminal as the status line shows it: RIP, AVATAR, ANSI or ASCII.
std::string_view terminal_name(const Session& session);

} // namespace kit
