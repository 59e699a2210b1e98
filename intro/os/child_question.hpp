// A yes-or-no question asked of a short-lived child process, so that whatever answering it loads
// (a GL stack with its threads and memory) leaves with the child.
#pragma once

namespace intro::os {

// Runs `question` in a child process and returns its answer; false when no child can be started,
// or when it gives no answer within `timeout_ms` (it is then killed). The child ends without
// cleaning up anything of the parent's.
bool ask_child(bool (*question)(), int timeout_ms);

} // namespace intro::os
