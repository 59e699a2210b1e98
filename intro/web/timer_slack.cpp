// The steady frame clock asks the kernel for a small timer slack; the browser has no such
// setting and no call for it, so the request is taken and does nothing.
#include <sys/prctl.h>

extern "C" int prctl(int, ...) { return 0; }
