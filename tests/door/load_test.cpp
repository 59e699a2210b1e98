// Several sessions at once from one door directory, nodes 1 to 8, each caller on the door's
// standard input and output, taking jokes as fast as the end prompt comes: every node's log and
// drop file are its own and complete. bench_load_sessions runs the same with 100 nodes and times it.
#include <gtest/gtest.h>

#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/pty_caller.hpp"

namespace {

using testing_door::DoorProcess;
using testing_door::TempDir;

int count_of(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

TEST(Load, EightNodesFromOneDirectory)
{
    constexpr int nodes = 8, jokes = 5;
    TempDir dir;
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    testing_door::write_jokes(dir, {{"Der Witz", "Zeile 1", "Zeile 2"}, {"Noch einer", "Kurz"}});

    struct Node {
        DoorProcess door;
        std::size_t scanned = 0;
        int pages = 0;
        ino_t drop_inode = 0;
    };
    std::vector<std::unique_ptr<Node>> all;
    for (int n = 1; n <= nodes; ++n) {
        auto node = std::make_unique<Node>();
        const std::string sub = "node" + std::to_string(n);
        ASSERT_EQ(::mkdir(dir.file(sub).c_str(), 0755), 0);
        dir.write(sub + "/DOOR.SYS", testing_door::door_sys("CALLER " + std::to_string(n), n, 38400, 45, "GR"));
        struct stat st{};
        ::stat(dir.file(sub + "/DOOR.SYS").c_str(), &st);
        node->drop_inode = st.st_ino;
        ASSERT_TRUE(node->door.start(ZANIBUSS_BIN, {dir.file(sub)}, dir.path));
        all.push_back(std::move(node));
    }
    for (int round = 0; round < 2000; ++round) {
        bool running = false;
        for (auto& node : all) {
            if (node->door.exited)
                continue;
            running = true;
            node->door.tty.pump(0);
            std::size_t at = node->door.tty.seen.find("Ende = [ESC]", node->scanned);
            if (at != std::string::npos) {
                node->scanned = at + 1;
                node->door.tty.send(++node->pages < jokes ? "\r" : "\x1b");
            }
            if (node->pages >= jokes)
                node->door.wait_exit(0);
        }
        if (!running)
            break;
        ::poll(nullptr, 0, 5);
    }
    for (int n = 1; n <= nodes; ++n) {
        Node& node = *all[static_cast<std::size_t>(n - 1)];
        ASSERT_TRUE(node.door.wait_exit(10000)) << "node " << n;
        EXPECT_EQ(node.door.exit_status, 27) << "node " << n;
        EXPECT_EQ(node.pages, jokes) << "node " << n;
        const std::string log = dir.read("ZANIBUS" + std::to_string(n) + ".LOG");
        EXPECT_EQ(count_of(log, "  Joke shown\r\n"), jokes) << "node " << n << "\n" << log;
        EXPECT_EQ(count_of(log, "Caller "), count_of(log, "Caller " + std::to_string(n) + " ")) << log;
        EXPECT_EQ(count_of(log, "Caller " + std::to_string(n) + " "), 2) << log;
        EXPECT_EQ(log.substr(log.size() - 14), "Exiting door\r\n") << "node " << n;
        const std::string sub = "node" + std::to_string(n);
        struct stat st{};
        ASSERT_EQ(::stat(dir.file(sub + "/DOOR.SYS").c_str(), &st), 0);
        EXPECT_NE(st.st_ino, node.drop_inode) << "node " << n << ": not written back";
        const std::string drop = dir.read(sub + "/DOOR.SYS");
        EXPECT_NE(drop.find("\r\nCALLER " + std::to_string(n) + "\r\n"), std::string::npos) << drop;
    }
}

} // namespace
