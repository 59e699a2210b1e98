// The scripted caller's pty end: a wait for bytes ends as soon as they come, not at the end of its
// time, so that what a benchmark times is when the door's bytes arrived.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include "support/pty_caller.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(PtyEnd, AWaitEndsWhenBytesCome)
{
    testing_door::PtyPair pair;
    ASSERT_GE(pair.slave_fd, 0);
    ASSERT_EQ(::write(pair.slave_fd, "abc", 3), 3);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pair.master.pump_some(60'000));
    EXPECT_EQ(pair.master.seen, "abc");
    EXPECT_LT(seconds_since(start), 30) << "the pump waited out its time";

    // The text in two pieces: the wait ends with the second, long before its time is up.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        (void)!::write(pair.slave_fd, "de", 2);
    });
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pair.master.wait_for("abcde", 60'000));
    EXPECT_LT(seconds_since(start), 30);
    later.join();

    // Nothing comes: the time is waited out and the answer is no.
    EXPECT_FALSE(pair.master.pump_some(10));
    EXPECT_FALSE(pair.master.wait_for("missing", 10));
}

} // namespace
