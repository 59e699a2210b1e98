// The intro as a program: both paths, the closing notice with CR LF, exit status 80, and the
// picture of the first frame against the placements of the set-up.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <pty.h>
#include <termios.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "intro/assets/assets.hpp"
#include "support/png_pixels.hpp"

extern char** environ;

namespace {

using testing_intro::read_png;

const std::string fallback = "Keine SVGA-Karte gefunden! Sorry!\r\n";

struct Outcome {
    std::string out;  // standard output
    int status = -1;  // exit status, -1 if killed
};

// Runs the intro with the environment changed as given (nullopt removes a variable).
// `signal_after_ms` > 0 sends SIGTERM after that long.
Outcome run(const std::map<std::string, std::optional<std::string>>& changes,
        const std::vector<std::string>& args = {}, int signal_after_ms = 0)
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    pid_t pid = 0;
    Outcome result;
    const int spawned = posix_spawn(&pid, PRELUDIX_BIN, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        ADD_FAILURE() << "cannot start " << PRELUDIX_BIN;
        return result;
    }
    if (signal_after_ms > 0) {
        usleep(static_cast<useconds_t>(signal_after_ms) * 1000);
        kill(pid, SIGTERM);
    }
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.env);
        EXPECT_EQ(r.status, 80) << c.name;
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

TEST(Flow, KeysWithoutACharacterEndNothingAndAClosedDisplayEndsNormally)
{
    // Arrows and F1 are used up; the program only ends when the display goes away.
    const Outcome r = run(with({{"SDL_VIDEODRIVER", "offscreen"}, {"PRELUDIX_KEYS", "0:0:72,5:0:59,9:0:80"}}), {}, 600);
    EXPECT_EQ(r.status, 80);
    EXPECT_EQ(r.out.rfind("\x1b[2J", 0), 0u);
    expect_closing_notice(r.out);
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
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "flow_test_frames";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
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
    std::filesystem::remove_all(dir);
}

} // namespace
