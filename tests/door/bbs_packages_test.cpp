// The door started the way today's BBS packages start native doors, with the drop files as each
// of them writes them: Synchronet (stdio on a cooked pty, DOOR.SYS in either case with LF line
// ends, SIGHUP on hang-up), ENiGMA (upper-case names in a node folder, placeholder values),
// Mystic (lower-case door32.sys with handle 0), WWIV 5 (lower-case files, LF), a telnet socket
// handed down in DOOR32.SYS, and a serial line. Every session shows a joke and ends with ESC.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/drop_dir.hpp"
#include "support/pty_caller.hpp"

namespace {

namespace fs = std::filesystem;
using testing_door::DoorProcess;
using testing_door::PtyEnd;
using testing_door::PtyPair;
using testing_door::TempDir;

constexpr const char* end_prompt = "Ende = [ESC]";
constexpr const char* joke_title = "Der Hausmeister";

// The lines joined with `eol` after each.
std::string text_of(const std::vector<std::string>& lines, const char* eol)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + eol;
    return out;
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size() - 1;
        lines.push_back(text.substr(from, end + 1 - from));
        from = end + 1;
    }
    return lines;
}

// The names in a directory.
std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A DOOR.SYS of 52 lines as a BBS writes it for a caller on node 1.
std::vector<std::string> door_sys_lines(const std::string& user, const std::string& phone, const std::string& password)
{
    std::vector<std::string> l = {
        "COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", user, "Berlin, Germany", phone, phone,
        password, "50", "12", "12/20/26", "2700", "45", "GR", "24", "N", "1", "1", "12/31/99", "7", "Z",
        "0", "0", "0", "9999", "01/01/70", "/bbs/data/", "/bbs/data/", "The Sysop", user, "00:00", "Y",
        "N", "Y", "7", "0", "12/20/26", "12:00", "12:00", "9999", "0", "0", "0", "", "0", "0"};
    return l;
}

// A door directory: the configuration and one joke whose second line holds the byte 255.
void prepare_door_dir(const TempDir& dir, const std::string& subdir, const std::string& config)
{
    fs::create_directories(dir.file(subdir));
    dir.write(subdir + "/ZANIBUS!.CFG", config);
    TempDir jokes;
    testing_door::write_jokes(jokes, {{joke_title, "Zeile eins", "Preis: 5\xff" "Euro"}});
    fs::copy_file(jokes.file("zanibus!.dat"), dir.file(subdir + "/zanibus!.dat"));
    fs::copy_file(jokes.file("zanibus!.idx"), dir.file(subdir + "/zanibus!.idx"));
}

// Waits for `text` from the caller's side while the door's own terminal is read as well, so that
// its local console never fills the pty and holds the door up.
bool wait_for_caller(PtyEnd& caller, DoorProcess& door, std::string_view text, int ms)
{
    if (&caller == &door.tty)
        return caller.wait_for(text, ms);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (caller.wait_for(text, 20))
            return true;
        door.tty.pump(0);
    }
    return false;
}

// The caller sees a joke and the end prompt, presses ESC, and the door leaves with 27.
void see_joke_and_leave(PtyEnd& caller, DoorProcess& door)
{
    ASSERT_TRUE(wait_for_caller(caller, door, end_prompt, 8000)) << testing::PrintToString(caller.seen);
    EXPECT_NE(caller.seen.find(joke_title), std::string::npos);
    caller.send("\x1b");
    ASSERT_TRUE(door.wait_exit(8000));
    EXPECT_EQ(door.exit_status, 27);
}

bool cooked(int pty_master)
{
    termios t{};
    return ::tcgetattr(pty_master, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

// ---- Synchronet: stdio through a pty in its cooked mode, %f names the drop file ----

class Synchronet : public ::testing::TestWithParam<const char*> {};

TEST_P(Synchronet, StdioDoorWithLfDropFile)
{
    const std::string name = GetParam();
    TempDir bbs;
    prepare_door_dir(bbs, "xtrn/zanibuss", "SerialDevice stdio\n");
    fs::create_directories(bbs.file("node1"));
    const std::string original = text_of(door_sys_lines("JOHN SMITH", "030 555-0100", "SECRET"), "\n");
    bbs.write("node1/" + name, original);

    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {bbs.file("node1/" + name)}, bbs.file("xtrn/zanibuss")));
    door.tty.pump(50);
    see_joke_and_leave(door.tty, door);

    // Back as the BBS left it: the pty cooked again, the drop file in its own name only,
    // whole, every line ended.
    EXPECT_TRUE(cooked(door.tty.fd));
    EXPECT_EQ(names_in(bbs.file("node1")), std::vector<std::string>{name});
    std::vector<std::string> lines = split_lines(bbs.read("node1/" + name));
    ASSERT_EQ(lines.size(), 52u);
    for (const std::string& l : lines)
        EXPECT_EQ(l.back(), '\n');
    EXPECT_EQ(lines[9].substr(0, 10), "JOHN SMITH");
    const int minutes_left = std::stoi(lines[18]);
    EXPECT_GE(minutes_left, 44);
    EXPECT_LE(minutes_left, 45);
}

INSTANTIATE_TEST_SUITE_P(DropFileNameCase, Synchronet, ::testing::Values("DOOR.SYS", "door.sys"));

TEST(SynchronetHangUp, SighupEndsTheSessionAndWritesTheDropFileBack)
{
    TempDir bbs;
    prepare_door_dir(bbs, "xtrn/zanibuss", "SerialDevice stdio\n");
    fs::create_directories(bbs.file("node1"));
    bbs.write("node1/DOOR.SYS", text_of(door_sys_lines("JOHN SMITH", "030 555-0100", "SECRET"), "\n"));

    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {bbs.file("node1/DOOR.SYS")}, bbs.file("xtrn/zanibuss")));
    ASSERT_TRUE(door.tty.wait_for(end_prompt, 8000));
    ASSERT_EQ(::kill(door.pid, SIGHUP), 0);
    // The package sends SIGTERM 5 s later: the door must be gone before that.
    ASSERT_TRUE(door.wait_exit(4500));
    EXPECT_EQ(door.exit_status, 1); // carrier lost
    EXPECT_EQ(split_lines(bbs.read("node1/DOOR.SYS")).size(), 52u);
}

// Synchronet on a board with many lines (tests/fixtures/drop/DOOR.SYS.sbbs: "COM10:", node 11, LF
// line ends), its node directory deep below the BBS and DOOR.SYS a symbolic link to the file the
// BBS keeps elsewhere: the caller on stdio, one Enter as CR LF, and the write-back reaching the
// file behind the link with its LF line ends, every line the session did not change as it was.
TEST(SynchronetManyLines, LongNodePathAndALinkedDropFile)
{
    TempDir bbs;
    prepare_door_dir(bbs, "xtrn/zanibuss", "SerialDevice stdio\n");
    const std::string node = "sbbs/nodes/the-second-rack-of-telnet-nodes/node11";
    fs::create_directories(bbs.file(node));
    fs::create_directories(bbs.file("sbbs/data/dropfiles"));
    const std::string original = drop_test::fixture("DOOR.SYS.sbbs");
    bbs.write("sbbs/data/dropfiles/node11.sys", original);
    fs::create_symlink(bbs.file("sbbs/data/dropfiles/node11.sys"), bbs.file(node + "/DOOR.SYS"));
    const std::string path = bbs.file(node + "/DOOR.SYS");
    ASSERT_GT(path.size(), 70u);

    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {path}, bbs.file("xtrn/zanibuss")));
    ASSERT_TRUE(door.tty.wait_for(end_prompt, 8000)) << testing::PrintToString(door.tty.seen);
    const std::size_t mark = door.tty.seen.size();
    door.tty.send("\r\n");
    ASSERT_TRUE(door.tty.wait_for(end_prompt, 8000, mark));
    door.tty.pump(400);
    EXPECT_EQ(door.tty.seen.find(end_prompt, door.tty.seen.find(end_prompt, mark) + 1), std::string::npos)
        << "one Enter, one more joke";
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(8000));
    EXPECT_EQ(door.exit_status, 27);

    const std::string log = bbs.read("xtrn/zanibuss/ZANIBUS11.LOG");
    EXPECT_NE(log.find("Johann Zimmermann enters via BBS"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(names_in(bbs.file(node)), std::vector<std::string>{"DOOR.SYS"});
    EXPECT_EQ(names_in(bbs.file("sbbs/data/dropfiles")), std::vector<std::string>{"node11.sys"});
    const std::vector<std::string> before = split_lines(original);
    const std::vector<std::string> after = split_lines(bbs.read("sbbs/data/dropfiles/node11.sys"));
    ASSERT_EQ(after.size(), 52u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i == 17 || i == 18) // seconds and minutes left: the session's
            continue;
        EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
    }
    EXPECT_TRUE(after[18] == "60\n" || after[18] == "59\n") << after[18];
}

// ---- ENiGMA: stdio, {dropFilePath}, upper-case names in <drop dir>/node<N>/, CR LF ----

struct EnigmaCase {
    const char* drop_file;
    std::string content;
    bool written_back; // DOOR.SYS is; DORINFO is read only
};

TEST(Enigma, StdioDoorWithPlaceholderDropFiles)
{
    const std::vector<EnigmaCase> cases = {
        {"DOOR.SYS", text_of(door_sys_lines("izard", "123-456-7890", "NOPE"), "\r\n"), true},
        {"DORINFO1.DEF",
         text_of({"ENIGMA BBS", "SYSOP", "", "COM1", "38400 BAUD,N,8,1", "0", "IZARD", "", "UNKNOWN", "1", "10",
                  "45", "-1"},
                 "\r\n"),
         false},
    };
    for (const EnigmaCase& c : cases) {
        SCOPED_TRACE(c.drop_file);
        TempDir bbs;
        prepare_door_dir(bbs, "doors/zanibuss", "SerialDevice stdio\r\n");
        fs::create_directories(bbs.file("drop/node1"));
        bbs.write(std::string("drop/node1/") + c.drop_file, c.content);

        DoorProcess door;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {bbs.file(std::string("drop/node1/") + c.drop_file)},
                               bbs.file("doors/zanibuss")));
        see_joke_and_leave(door.tty, door);
        EXPECT_EQ(names_in(bbs.file("drop/node1")), std::vector<std::string>{c.drop_file});
        const std::string after = bbs.read(std::string("drop/node1/") + c.drop_file);
        if (c.written_back) {
            EXPECT_EQ(split_lines(after).size(), 52u);
            EXPECT_EQ(after.find("\n\n"), std::string::npos) << "CR LF throughout";
        } else {
            EXPECT_EQ(after, c.content);
        }
    }
}

// ENiGMA names node 10's DORINFO file DORINFO0.DEF and node N's from 11 on DORINFO<'a'+N-11>.DEF,
// which the file's name would read as nodes 0 and 10 on; its documentation passes the node as
// "-N {node}" before the path. The node given so wins over the name, TASK and Node alike, and
// each node keeps its own log.
struct EnigmaNodeCase {
    const char* what;
    int node;                      // ENiGMA's node
    const char* drop_file;         // as ENiGMA names it
    std::vector<std::string> args; // before the path
    std::vector<std::string> env;
    std::string config;
};

TEST(Enigma, TheNodeFromTheCommandLine)
{
    const std::string dorinfo = text_of({"ENIGMA BBS", "SYSOP", "", "COM1", "38400 BAUD,N,8,1", "0", "ANNA", "", "UNKNOWN",
                                         "1", "10", "45", "-1"},
                                        "\r\n");
    const std::vector<EnigmaNodeCase> cases = {
        {"DORINFO on node 11", 11, "DORINFOa.DEF", {"-N", "11"}, {}, ""},
        {"DORINFO on node 10", 10, "DORINFO0.DEF", {"-N", "10"}, {}, ""},
        {"DORINFO on node 37, the name's letter long gone", 37, "DORINFO{.DEF", {"-N", "37"}, {}, ""},
        {"-N ahead of TASK and Node", 12, "DORINFOb.DEF", {"-N12"}, {"TASK=3"}, "Node 4\r\n"},
    };
    for (const EnigmaNodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir bbs;
        prepare_door_dir(bbs, "doors/zanibuss", "SerialDevice stdio\r\n" + c.config);
        const std::string node_dir = "drop/node" + std::to_string(c.node);
        fs::create_directories(bbs.file(node_dir));
        bbs.write(node_dir + "/" + c.drop_file, dorinfo);
        std::vector<std::string> args = c.args;
        args.push_back(bbs.file(node_dir + "/" + c.drop_file));

        DoorProcess door;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, args, bbs.file("doors/zanibuss"), c.env));
        see_joke_and_leave(door.tty, door);
        const std::string log_name = "ZANIBUS" + std::to_string(c.node) + ".LOG";
        EXPECT_EQ(names_in(bbs.file("doors/zanibuss")),
                  (std::vector<std::string>{"ZANIBUS!.CFG", log_name, "zanibus!.dat", "zanibus!.idx"}));
        EXPECT_NE(bbs.read("doors/zanibuss/" + log_name).find("enters via BBS"), std::string::npos);
    }
}

// A node that is no number stops the door before anything is read or written.
TEST(Enigma, ANodeThatIsNoNumberIsSaid)
{
    for (const std::vector<std::string>& before : {std::vector<std::string>{"-N", "{node}"}, {"-N", "0"}, {"-N", "65536"}, {"-N"}}) {
        TempDir bbs;
        prepare_door_dir(bbs, "doors/zanibuss", "SerialDevice stdio\r\n");
        std::vector<std::string> args = before;
        if (before.size() > 1)
            args.push_back(bbs.file("doors/zanibuss"));
        DoorProcess door;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, args, bbs.file("doors/zanibuss")));
        ASSERT_TRUE(door.wait_exit(8000));
        EXPECT_EQ(door.exit_status, 0);
        EXPECT_NE(door.tty.seen.find("-N needs a node number from 1 to 65535"), std::string::npos) << door.tty.seen;
        EXPECT_EQ(names_in(bbs.file("doors/zanibuss")),
                  (std::vector<std::string>{"ZANIBUS!.CFG", "zanibus!.dat", "zanibus!.idx"}));
    }
}

// ---- Mystic: the door inherits stdio; door32.sys says telnet with handle 0 ----

TEST(Mystic, Door32WithHandleZeroIsTheCallerOnStdio)
{
    TempDir bbs;
    prepare_door_dir(bbs, "doors/zanibuss", "; no SerialDevice: the drop file's handle decides\n");
    fs::create_directories(bbs.file("temp1"));
    const std::string door32 = text_of({"2", "0", "38400", "Mystic BBS v1.12", "7", "John Smith", "Johnny", "50",
                                        "45", "1", "1"},
                                       "\n");
    bbs.write("temp1/door32.sys", door32);
    // Mystic writes its other drop files beside it, in upper case.
    bbs.write("temp1/DOOR.SYS", text_of(door_sys_lines("OTHER NAME", "555", "X"), "\n"));

    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {bbs.file("temp1/door32.sys")}, bbs.file("doors/zanibuss")));
    see_joke_and_leave(door.tty, door);
    EXPECT_EQ(bbs.read("temp1/door32.sys"), door32); // nothing is written back
    bool logged = false;
    for (const std::string& n : names_in(bbs.file("doors/zanibuss")))
        if (n.size() > 4 && n.substr(n.size() - 4) == ".LOG")
            logged = bbs.read("doors/zanibuss/" + n).find("John Smith") != std::string::npos;
    EXPECT_TRUE(logged) << "the session is door32.sys's caller";
}

// ---- WWIV 5: lower-case chain.txt, door.sys and door32.sys in the temp directory, LF ----

TEST(Wwiv, LowerCaseDropFilesWithLfLineEnds)
{
    const std::string chain = text_of({"17", "JOHNNY", "JOHN SMITH", "", "42", "M", "1200", "12/21/26", "80", "24",
                                       "50", "0", "0", "1", "1", "    2700.00", "/wwiv/gfiles/", "/wwiv/data/",
                                       "sysop.log", "38400", "1", "The Zanibus Board", "THE SYSOP", "75600", "120",
                                       "240", "512", "12", "3", "8N1"},
                                      "\n");
    const std::string door_sys = text_of(door_sys_lines("JOHNNY", "030 555-0100", "SECRET"), "\n");
    // Line 9 in seconds, as WWIV has been seen to write it.
    const std::string door32 =
        text_of({"2", "0", "38400", "WWIV 5.9", "17", "JOHN SMITH", "JOHNNY", "50", "2700", "1", "1"}, "\n");
    struct Case {
        const char* file;   // the %C, %R or %E of the chain's command line
        std::size_t lines;  // lines it must still have afterwards
        bool written_back;
    };
    const Case cases[] = {{"chain.txt", 30, true}, {"door.sys", 52, true}, {"door32.sys", 11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir bbs;
        prepare_door_dir(bbs, "chains/zanibuss", "SerialDevice stdio\n");
        fs::create_directories(bbs.file("e/1/temp"));
        bbs.write("e/1/temp/chain.txt", chain);
        bbs.write("e/1/temp/door.sys", door_sys);
        bbs.write("e/1/temp/door32.sys", door32);

        DoorProcess door;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {bbs.file(std::string("e/1/temp/") + c.file)}, bbs.file("chains/zanibuss")));
        see_joke_and_leave(door.tty, door);
        EXPECT_EQ(names_in(bbs.file("e/1/temp")), (std::vector<std::string>{"chain.txt", "door.sys", "door32.sys"}));
        const std::string after = bbs.read(std::string("e/1/temp/") + c.file);
        EXPECT_EQ(split_lines(after).size(), c.lines);
        if (!c.written_back) {
            EXPECT_EQ(after, door32);
        }
    }
}

// WWIV 5's own door.sys (tests/fixtures/drop/door.sys.wwiv5): "COM1" without a colon on line 1,
// a 52-line file all the same. The caller is Heinz Mueller, and the file comes back as WWIV
// wrote it (lines 1, 2, 5 and the 45 minutes too), the name in DOOR.SYS's upper case.
TEST(Wwiv, DoorSysWithoutTheColonIsTheLongForm)
{
    TempDir bbs;
    prepare_door_dir(bbs, "chains/zanibuss", "SerialDevice stdio\n");
    fs::create_directories(bbs.file("e/2/temp"));
    const std::string door_sys = drop_test::fixture("door.sys.wwiv5");
    bbs.write("e/2/temp/door.sys", door_sys);
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {bbs.file("e/2/temp/door.sys")}, bbs.file("chains/zanibuss")));
    see_joke_and_leave(door.tty, door);
    EXPECT_NE(bbs.read("chains/zanibuss/ZANIBUS2.LOG").find("Heinz Mueller enters via BBS"), std::string::npos);
    std::vector<std::string> before = split_lines(door_sys), after = split_lines(bbs.read("e/2/temp/door.sys"));
    ASSERT_EQ(after.size(), 52u);
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
}

// ---- A telnet socket handed down in DOOR32.SYS (comm type 2), stdio elsewhere ----

// A telnet client on the other end of the socket: answers the cursor request, records the raw
// bytes it receives.
struct TelnetCaller {
    int fd = -1;
    PtyEnd* console = nullptr; // the door's own terminal, drained alongside
    std::string raw;           // every byte received, telnet commands included
    std::size_t scanned = 0;   // how far raw has been looked at for the cursor request
    bool closed = false;

    void send(std::string_view bytes) { (void)!::write(fd, bytes.data(), bytes.size()); }
    void pump(int ms)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!closed && std::chrono::steady_clock::now() < deadline) {
            if (console)
                console->pump(0);
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buf[4096];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                closed = true;
                break;
            }
            raw.append(buf, static_cast<std::size_t>(n));
            std::size_t at;
            while ((at = raw.find("\x1b[6n", scanned)) != std::string::npos) {
                scanned = at + 4;
                send("\x1b[1;1R");
            }
        }
    }
    bool wait_for(std::string_view text, int ms, std::size_t from = 0)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (raw.find(text, from) == std::string::npos && !closed && std::chrono::steady_clock::now() < deadline)
            pump(20);
        return raw.find(text, from) != std::string::npos;
    }
};

struct TelnetDoor : ::testing::Test {
    std::string config = "; the handle of DOOR32.SYS is the caller\n";
    std::string software = "Mystic BBS v1.12"; // DOOR32.SYS line 4
    bool client_opening = true;                // the client negotiates (a BBS that decodes telnet passes none of it)
    TempDir bbs;
    DoorProcess door;
    TelnetCaller caller;

    void SetUp() override
    {
        prepare_door_dir(bbs, "xtrn/zanibuss", config);
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0); // inherited by the door
        fs::create_directories(bbs.file("node1"));
        bbs.write("node1/DOOR32.SYS", text_of({"2", std::to_string(sv[1]), "115200", software, "1",
                                               "John Smith", "Johnny", "50", "45", "1", "1"},
                                              "\r\n"));
        door.inherited = {sv[1]};
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {bbs.file("node1/DOOR32.SYS")}, bbs.file("xtrn/zanibuss")));
        ::close(sv[1]);
        caller.fd = sv[0];
        caller.console = &door.tty;
        // A client's usual opening: agree to the door's options, offer window size and type.
        const char opening[] = "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0\xff\xfb\x18";
        if (client_opening)
            caller.send(std::string_view(opening, sizeof opening - 1));
    }
    void TearDown() override
    {
        if (caller.fd >= 0)
            ::close(caller.fd);
    }
};

TEST_F(TelnetDoor, NegotiatesShowsJokesAndEndsWithEsc)
{
    ASSERT_TRUE(caller.wait_for(end_prompt, 8000)) << testing::PrintToString(caller.raw);
    door.tty.pump(0);
    EXPECT_EQ(caller.raw.rfind("\xff\xfb\x01\xff\xfb\x03", 0), 0u) << "the offer comes first";
    EXPECT_NE(caller.raw.find("\xff\xfe\x1f"), std::string::npos) << "window size refused";
    EXPECT_NE(caller.raw.find("\xff\xfe\x18"), std::string::npos) << "terminal type refused";
    EXPECT_NE(caller.raw.find("Preis: 5\xff\xff" "Euro"), std::string::npos) << "255 doubled";
    EXPECT_EQ(caller.raw.find("\xff\xfd\x01"), std::string::npos) << "no answer to the acknowledgements";

    // Enter as a telnet client sends it: another joke.
    std::size_t mark = caller.raw.size();
    caller.send(std::string("\r\0", 2));
    ASSERT_TRUE(caller.wait_for(end_prompt, 5000, mark));
    caller.send("\x1b");
    ASSERT_TRUE(door.wait_exit(8000));
    EXPECT_EQ(door.exit_status, 27);
}

TEST_F(TelnetDoor, CallerHangingUpEndsTheSession)
{
    ASSERT_TRUE(caller.wait_for(end_prompt, 8000));
    ::shutdown(caller.fd, SHUT_RDWR);
    ASSERT_TRUE(door.wait_exit(5000));
    EXPECT_EQ(door.exit_status, 1); // carrier lost
}

// A device in the configuration wins over the handle.
struct TelnetDoorWithDevice : TelnetDoor {
    void SetUp() override
    {
        config = "SerialDevice stdio\n";
        TelnetDoor::SetUp();
    }
};

TEST_F(TelnetDoorWithDevice, SerialDeviceStdioLeavesTheSocketAlone)
{
    ASSERT_TRUE(door.tty.wait_for(end_prompt, 8000)) << testing::PrintToString(door.tty.seen);
    caller.pump(100);
    EXPECT_EQ(caller.raw, "");
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(8000));
    EXPECT_EQ(door.exit_status, 27);
}

// Synchronet's socket is a loopback pass-through: the caller's telnet is decoded before the door
// reads and what the door writes is escaped after it. Whether the door speaks telnet there is the
// package's default or SocketTelnet's.
struct SocketTelnetCase {
    const char* name;
    const char* software;
    const char* config;
    bool telnet;
};

void PrintTo(const SocketTelnetCase& c, std::ostream* os) { *os << c.name; }

struct SocketTelnetChoice : TelnetDoor, ::testing::WithParamInterface<SocketTelnetCase> {
    void SetUp() override
    {
        software = GetParam().software;
        config = GetParam().config;
        client_opening = GetParam().telnet;
        TelnetDoor::SetUp();
    }
};

TEST_P(SocketTelnetChoice, TelnetSpokenOnlyWhereTheLineCarriesIt)
{
    ASSERT_TRUE(caller.wait_for(end_prompt, 8000)) << testing::PrintToString(caller.raw);
    const bool offered = caller.raw.rfind("\xff\xfb\x01\xff\xfb\x03", 0) == 0;
    const bool answered = caller.raw.find("\xff\xfe\x1f") != std::string::npos;
    const bool doubled = caller.raw.find("Preis: 5\xff\xff" "Euro") != std::string::npos;
    const bool single = caller.raw.find("Preis: 5\xff" "Euro") != std::string::npos;
    if (GetParam().telnet) {
        EXPECT_TRUE(offered && answered && doubled) << testing::PrintToString(caller.raw);
    } else {
        EXPECT_FALSE(offered || answered || doubled) << testing::PrintToString(caller.raw);
        EXPECT_TRUE(single) << "a 255 goes out once";
        // A typed 255 is one key, not the start of a command: another joke follows.
        std::size_t mark = caller.raw.size();
        caller.send("\xff");
        ASSERT_TRUE(caller.wait_for(end_prompt, 5000, mark)) << "255 was not taken as a key";
    }
    caller.send("\x1b");
    ASSERT_TRUE(door.wait_exit(8000));
    EXPECT_EQ(door.exit_status, 27);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, SocketTelnetChoice,
    ::testing::Values(SocketTelnetCase{"SynchronetByDefault", "Synchronet BBS for Linux  Version 3.22a", "", false},
                      SocketTelnetCase{"SynchronetAuto", "SYNCHRONET 3.21", "SocketTelnet Auto\n", false},
                      SocketTelnetCase{"SynchronetForcedOn", "Synchronet BBS for Linux  Version 3.22a",
                                       "SocketTelnet Yes\n", true},
                      SocketTelnetCase{"OtherByDefault", "Mystic BBS v1.12", "", true},
                      SocketTelnetCase{"OtherForcedOff", "Mystic BBS v1.12", "SocketTelnet no\n", false},
                      SocketTelnetCase{"UnknownValueKeepsAuto", "Mystic BBS v1.12", "SocketTelnet maybe\n", true}),
    [](const ::testing::TestParamInfo<SocketTelnetCase>& info) { return std::string(info.param.name); });

// ---- A real serial line: a pty pair stands in for the modem ----

TEST(SerialLine, CallerOnTheDevicePath)
{
    PtyPair line;
    ASSERT_FALSE(line.slave_path.empty());
    TempDir bbs;
    prepare_door_dir(bbs, "door", "SerialDevice " + line.slave_path + "\r\n");
    bbs.write("door/DOOR.SYS", text_of(door_sys_lines("JOHN SMITH", "030 555-0100", "SECRET"), "\r\n"));

    DoorProcess door; // its own pty is the local console
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {bbs.file("door")}, bbs.file("door")));
    see_joke_and_leave(line.master, door);
    EXPECT_EQ(split_lines(bbs.read("door/DOOR.SYS")).size(), 52u);
}

} // namespace
