// The intro's boundary to the system: a question asked of a child process answers as the child
// says, and a child that never answers counts as no and is not waited for beyond the time given.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "intro/os/child_question.hpp"

namespace {

bool yes() { return true; }
bool no() { return false; }
bool never()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

TEST(ChildQuestion, TheChildsAnswerComesBackAndSilenceIsNo)
{
    EXPECT_TRUE(intro::os::ask_child(yes, 5000));
    EXPECT_FALSE(intro::os::ask_child(no, 5000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(intro::os::ask_child(never, 100));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the silent child was killed";
}

} // namespace
