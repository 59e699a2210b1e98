// The build produces the three programs.
#include <gtest/gtest.h>
#include <unistd.h>

TEST(Build, ProgramsExist)
{
    EXPECT_EQ(::access(ZANIBUSS_BIN, X_OK), 0);
    EXPECT_EQ(::access(PRELUDIX_BIN, X_OK), 0);
    EXPECT_EQ(::access(JOKES_BIN, X_OK), 0);
}
