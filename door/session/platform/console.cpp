// Placeholder console: never active.
#include "door/session/platform/console.hpp"

namespace kit::platform {

bool console_open(Console&) { return false; }
void console_draw(Console&, const LocalScreen&) {}
bool console_read_key(Console&, LocalKey&) { return false; }
void console_suspend(Console&) {}
void console_resume(Console&) {}
void console_close(Console&) {}

} // namespace kit::platform
