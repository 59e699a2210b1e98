// The intro as a program: both paths, the closing notice with CR LF, exit status 80, and the
// picture of the first frame against the placements of the set-up.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <pty.h>
#include <termios.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.hpp"
#include "intro/assets/assets.hpp"
#include "support/png_pixels.hpp"

extern char** environ;

namespace {

using testing_intro::read_png;

const std::string fallback = "Keine SVGA-Karte gefunden! Sorry!\r\n";

struct Outcome {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status, -1 if killed
};

// How the intro's standard output is read.
enum class Reader {
    whole,  // to the end
    gone,   // not at all: the pipe's reading end is closed before the intro starts
};

// Runs the intro with the environment changed as given (nullopt removes a variable).
// `signal_when_exists`, when given, is a file that the intro writes once its scene runs; SIGTERM
// follows as soon as it is there.
Outcome run(const std::map<std::string, std::optional<std::string>>& changes,
        const std::vector<std::string>& args = {}, const std::string& signal_when_exists = "",
        Reader reader = Reader::whole)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value)
            env.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings{PRELUDIX_BIN};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arg_strings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    const std::string err_path = ::testing::TempDir() + "flow_test_err_" + std::to_string(getpid());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (reader == Reader::gone) {
        close(pipe_fds[0]);
        pipe_fds[0] = -1;
    }
    pid_t pid = 0;
    Outcome result;
    const int spawned = posix_spawn(&pid, PRELUDIX_BIN, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        if (pipe_fds[0] >= 0)
            close(pipe_fds[0]);
        ADD_FAILURE() << "cannot start " << PRELUDIX_BIN;
        return result;
    }
    if (!signal_when_exists.empty()) {
        for (int waited = 0; waited < 20000 && !std::filesystem::exists(signal_when_exists); waited += 5)
            usleep(5000);
        EXPECT_TRUE(std::filesystem::exists(signal_when_exists));
        kill(pid, SIGTERM);
    }
    char buffer[4096];
    for (ssize_t n; pipe_fds[0] >= 0 && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<std::size_t>(n));
    if (pipe_fds[0] >= 0)
        close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(err_path, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    std::filesystem::remove(err_path);
    return result;
}

const std::map<std::string, std::optional<std::string>> no_display{
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"PRELUDIX_KEYS", std::nullopt}};

std::map<std::string, std::optional<std::string>> with(std::map<std::string, std::optional<std::string>> extra)
{
    auto all = no_display;
    for (auto& [k, v] : extra)
        all[k] = v;
    return all;
}

// The two closing lines at the end of the output: 75 characters between CR and LF, then 79.
void expect_closing_notice(const std::string& out)
{
    const auto cr = out.rfind("\r ", out.size() - 2 - 80);
    ASSERT_NE(cr, std::string::npos) << out;
    const std::string notice = out.substr(cr);
    const auto first_end = notice.find("\r\n");
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_EQ(first_end - 1, 75u) << notice;
    const std::string second = notice.substr(first_end + 2);
    ASSERT_EQ(second.size(), 81u) << second;
    EXPECT_EQ(second.substr(79), "\r\n");
    EXPECT_EQ(second[0], ' ');
    EXPECT_EQ(second.substr(1, 8), "Line 1: ");
    EXPECT_NE(second.find(" # Line 2: "), std::string::npos);
    EXPECT_NE(second.find(" # Line 3: "), std::string::npos);
    EXPECT_EQ(notice[first_end - 1], ':');
    EXPECT_NE(notice.find(" # "), std::string::npos);
}

// Every line feed comes after a carriage return.
void expect_crlf_only(const std::string& out)
{
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] == '\n') {
            ASSERT_TRUE(i > 0 && out[i - 1] == '\r') << "bare LF at " << i;
        }
}

TEST(Flow, WithoutADisplayTheFallbackMessageAndTheNoticeCome)
{
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
    };
    const Case cases[] = {
        {"no DISPLAY and no SDL_VIDEODRIVER", with({{"SDL_VIDEODRIVER", std::nullopt}})},
        {"a driver that cannot start", with({{"SDL_VIDEODRIVER", "none"}})},
        {"an X display that is not there", with({{"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", ":97"}})},
        {"no runtime directory for a Wayland display",
         with({{"SDL_VIDEODRIVER", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}})},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.env);
        EXPECT_EQ(r.status, 80) << c.name;
        EXPECT_EQ(r.err, "") << c.name << ": nothing of the libraries on standard error";
        ASSERT_EQ(r.out.rfind(fallback, 0), 0u) << c.name << ": " << r.out;
        EXPECT_EQ(r.out.size(), fallback.size() + 78 + 81) << c.name;
        expect_closing_notice(r.out);
        expect_crlf_only(r.out);
    }
}

TEST(Flow, OnTheGraphicsPathTheScreenIsResetAndTheNoticeFollows)
{
    for (const char* driver : {"offscreen", "dummy"}) {
        const Outcome r = run(with({{"SDL_VIDEODRIVER", driver}, {"PRELUDIX_KEYS", "0:13"}}));
        EXPECT_EQ(r.status, 80) << driver;
        EXPECT_EQ(r.err, "") << driver;
        EXPECT_EQ(r.out.rfind("\x1b[2J", 0), 0u) << driver;
        EXPECT_EQ(r.out.find("Keine"), std::string::npos) << driver;
        EXPECT_EQ(r.out.size(), 7 + 78 + 81u) << driver;
        expect_closing_notice(r.out);
        expect_crlf_only(r.out);
    }
}

TEST(Flow, OnATerminalTheLinesEndInCrLfToo)
{
    // A raw terminal passes the bytes as written: no line-feed translation to help.
    termios raw{};
    cfmakeraw(&raw);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "none", 1);
        execl(PRELUDIX_BIN, PRELUDIX_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 80);
    EXPECT_EQ(out.rfind(fallback, 0), 0u) << out;
    expect_closing_notice(out);
    expect_crlf_only(out);
}

TEST(Flow, ArgumentsAreIgnored)
{
    const Outcome plain = run(with({{"SDL_VIDEODRIVER", "none"}}));
    const Outcome with_args = run(with({{"SDL_VIDEODRIVER", "none"}}), {"--help", "-x", "/nonexistent"});
    EXPECT_EQ(with_args.out, plain.out);
    EXPECT_EQ(with_args.status, 80);
}

// A fresh directory for the pictures of chosen frames (its own, so that test runs beside each
// other never share it), removed at the end of the test.
struct FrameDir {
    testing_files::TempDir temp;
    std::filesystem::path path{temp.path};
    std::string frame(int n) const { return (path / ("frame-" + std::to_string(n) + ".png")).string(); }
};

TEST(Flow, KeysWithoutACharacterEndNothing)
{
    // Arrows, F1 and a keypad arrow come first; only the ESC of frame 40 ends the scene, so the
    // picture of frame 39 is taken.
    const FrameDir dir;
    const Outcome r = run(with({{"SDL_VIDEODRIVER", "offscreen"}, {"PRELUDIX_KEYS", "3:0:72,5:0:59,9:0:80,12:0:75,40:27"},
                                {"PRELUDIX_PNG_DIR", dir.path.string()}, {"PRELUDIX_PNG_FRAMES", "39"}}));
    EXPECT_EQ(r.status, 80);
    EXPECT_TRUE(std::filesystem::exists(dir.frame(39))) << "a key without a character code ended the scene";
    expect_closing_notice(r.out);
}

TEST(Flow, BadScriptsAreReportedAndTheirGoodItemsKept)
{
    const FrameDir dir;
    const Outcome r = run(with({{"SDL_VIDEODRIVER", "offscreen"}, {"PRELUDIX_KEYS", "bad,4:27"},
                                {"PRELUDIX_PNG_DIR", dir.path.string()}, {"PRELUDIX_PNG_FRAMES", "2,x"}}));
    EXPECT_EQ(r.status, 80);
    EXPECT_EQ(r.err, "preludix: PRELUDIX_KEYS: item 1 \"bad\" is not frame:character[:scan]\n"
                     "preludix: PRELUDIX_PNG_FRAMES: \"2,x\" is not a list of frame numbers\n");
    EXPECT_TRUE(std::filesystem::exists(dir.frame(2)));
    expect_closing_notice(r.out);
}

// Values no list or word of their own: each one line naming its variable, escapes shown as text,
// and the scene still runs.
TEST(Flow, MalformedValuesAreOneLineEachAndTheSceneStillRuns)
{
    const FrameDir dir;
    const Outcome r = run(with({{"SDL_VIDEODRIVER", "offscreen"}, {"PRELUDIX_KEYS", "1:\x1b]2;PWNED\x07,3:27"},
                                {"PRELUDIX_PNG_DIR", dir.path.string()},
                                {"PRELUDIX_PNG_FRAMES", "-1,18446744073709551616"}, {"PRELUDIX_PRESENTER", "fast"}}));
    EXPECT_EQ(r.status, 80);
    EXPECT_EQ(r.err, "preludix: PRELUDIX_KEYS: item 1 \"1:\\x1B]2;PWNED\\x07\" is not frame:character[:scan]\n"
                     "preludix: PRELUDIX_PNG_FRAMES: \"-1,18446744073709551616\" is not a list of frame numbers\n"
                     "preludix: PRELUDIX_PRESENTER: \"fast\" is neither texture nor surface, chosen as without it\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    expect_closing_notice(r.out);

    const Outcome alone = run(with({{"SDL_VIDEODRIVER", "offscreen"}, {"PRELUDIX_KEYS", "2:27"}, {"PRELUDIX_PNG_FRAMES", "1"}}));
    EXPECT_EQ(alone.status, 80);
    EXPECT_EQ(alone.err, "preludix: PRELUDIX_PNG_FRAMES: no PRELUDIX_PNG_DIR, no frame is saved\n");
}

TEST(Flow, SigtermEndsTheSceneAsEscDoes)
{
    const FrameDir dir;
    const Outcome r = run(with({{"SDL_VIDEODRIVER", "offscreen"}, {"PRELUDIX_PNG_DIR", dir.path.string()},
                                {"PRELUDIX_PNG_FRAMES", "5"}}),
                          {}, dir.frame(5));
    EXPECT_EQ(r.status, 80);
    EXPECT_EQ(r.out.rfind("\x1b[2J", 0), 0u);
    EXPECT_EQ(r.err, "");
    expect_closing_notice(r.out);
}

TEST(Flow, AReaderThatHasGoneAwayDoesNotChangeTheStatus)
{
    for (const char* driver : {"none", "offscreen"}) {
        const Outcome r = run(with({{"SDL_VIDEODRIVER", driver}, {"PRELUDIX_KEYS", "0:13"}}), {}, "", Reader::gone);
        EXPECT_EQ(r.status, 80) << driver << ": a print into a closed pipe must not end the program";
        EXPECT_EQ(r.err, "") << driver;
    }
}

std::uint32_t rgb_of(std::uint8_t index)
{
    const intro::PaletteEntry& e = intro::intro_palette[index];
    auto x = [](int c) { return static_cast<std::uint32_t>((c * 255 + 31) / 63); };
    return x(e.red) << 16 | x(e.green) << 8 | x(e.blue);
}

TEST(Flow, TheFirstFrameShowsTheSetUpPicture)
{
    // The canvas that the seven placements make, each image's pixels counted from its
    // bottom-left corner upwards.
    struct Placement {
        const intro::RunImage* image;
        int x, y;
    };
    const Placement placements[] = {
        {&intro::strip_light_top, 0, 96},   {&intro::strip_light_bottom, 0, 50},
        {&intro::strip_light_bottom, 0, 525}, {&intro::strip_light_top, 0, 571},
        {&intro::board_logo, 158, 240},     {&intro::lines_panel, 180, 300},
        {&intro::credit_banner, 245, 390},
    };
    std::vector<std::uint8_t> canvas(614 * 640, 0);
    for (const Placement& p : placements) {
        long i = 0;
        for (int r = 0; r < p.image->run_count; ++r)
            for (int n = 0; n < p.image->runs[2 * r + 1]; ++n, ++i) {
                const long offset = (p.y - i / p.image->width) * 640L + p.x + i % p.image->width;
                ASSERT_TRUE(offset >= 0 && offset < static_cast<long>(canvas.size()));
                canvas[static_cast<std::size_t>(offset)] = p.image->runs[2 * r];
            }
    }
    const testing_files::TempDir temp;
    const std::filesystem::path dir = temp.path;
    // Retrace 1 is the flow's window origin, 2 the scene's blank page 0, 3 its first frame.
    const Outcome r = run(with({{"SDL_VIDEODRIVER", "offscreen"}, {"PRELUDIX_KEYS", "3:27"},
                            {"PRELUDIX_PNG_DIR", dir.string()}, {"PRELUDIX_PNG_FRAMES", "2,3"}}));
    EXPECT_EQ(r.status, 80);
    int w = 0, h = 0;
    const auto blank = read_png((dir / "frame-2.png").string(), w, h);
    ASSERT_EQ(blank.size(), 640u * 480u);
    for (const std::uint32_t c : blank)
        ASSERT_EQ(c, 0u) << "page 0 is black while the palette is loaded";
    const auto shown = read_png((dir / "frame-3.png").string(), w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    int wrong = 0;
    for (int y = 0; y < 480 && wrong < 10; ++y)
        for (int x = 0; x < 640 && wrong < 10; ++x) {
            const std::uint32_t want = rgb_of(canvas[static_cast<std::size_t>((y + 50) * 640 + x)]);
            if (shown[static_cast<std::size_t>(y * 640 + x)] != want) {
                ADD_FAILURE() << "screen pixel " << x << "," << y << " (canvas row " << y + 50 << ")";
                ++wrong;
            }
        }
}

} // namespace
