// The log's state: the open file and how far this session's block has come.
#pragma once

#include "platform/fd.hpp"

namespace kit {

struct LogState {
    platform::Fd fd;          // open from the first entry to the session end
    bool hooks_armed = false; // event and closing entries go through
    bool header_written = false; // this session's block has its header: entries may follow
    bool entries_lost = false;   // an entry of this session could not be written
    int lost_error = 0;          // errno of the last entry that could not be written
};

} // namespace kit
