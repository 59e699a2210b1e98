// File systems for the fault tests: the real one with its Nth call (and, when asked, every later
// one) failing with EIO, as a disk error or a full disk would.
#pragma once

#include <cerrno>
#include <functional>
#include <memory>
#include <type_traits>

#include "platform/file_system.hpp"

namespace testing_files {

struct CallCount {
    long fail_at = 0;              // 0 = never; else the call (from 1) that fails
    bool and_every_later = false;  // every call from fail_at on fails
    long calls = 0;                // calls so far

    bool next_fails()
    {
        ++calls;
        return fail_at != 0 && (calls == fail_at || (and_every_later && calls > fail_at));
    }
};

// `real` counted; a call that must fail does nothing and fails as the system call would.
template <typename R, typename... A>
std::function<R(A...)> counted(std::shared_ptr<CallCount> count, std::function<R(A...)> real)
{
    return [count, real](A... a) -> R {
        if (count->next_fails()) {
            errno = EIO;
            if constexpr (std::is_same_v<R, kit::platform::Fd>)
                return kit::platform::Fd{};
            else if constexpr (std::is_same_v<R, bool>)
                return false;
            else
                return R(-1);
        }
        return real(a...);
    };
}

// The real file system with every operation counted in `count`.
inline kit::platform::FileSystem failing_files(std::shared_ptr<CallCount> count)
{
    kit::platform::FileSystem fs = kit::platform::real_file_system();
    fs.create = counted(count, fs.create);
    fs.open_to_rewrite = counted(count, fs.open_to_rewrite);
    fs.open_to_append = counted(count, fs.open_to_append);
    fs.write = counted(count, fs.write);
    fs.reserve = counted(count, fs.reserve);
    fs.truncate = counted(count, fs.truncate);
    fs.set_owner = counted(count, fs.set_owner);
    fs.set_mode = counted(count, fs.set_mode);
    fs.sync = counted(count, fs.sync);
    fs.rename = counted(count, fs.rename);
    fs.link = counted(count, fs.link);
    fs.remove = counted(count, fs.remove);
    fs.attributes = counted(count, fs.attributes);
    return fs;
}

// The real file system with the Nth call failing, and every later one when asked.
inline kit::platform::FileSystem failing_files(long fail_at, bool and_every_later = false)
{
    return failing_files(std::make_shared<CallCount>(CallCount{fail_at, and_every_later, 0}));
}

} // namespace testing_files
