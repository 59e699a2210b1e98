// The program's standard streams, made safe to print to before the display starts.
#pragma once

namespace intro::os {

// A reader that has gone away must not end the program before its notice and exit status, and a
// closed standard descriptor gets /dev/null, so that nothing the display libraries open can take
// its number and receive the program's text.
void keep_output_harmless();

} // namespace intro::os
