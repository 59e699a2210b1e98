// Picking and reading jokes: the cost per joke from a 32,768-joke database against a 10-joke
// one, the resident memory while doing so, and line reading in pieces against byte by byte.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/resident_memory.hpp"
#include "joke_files/joke_database.hpp"
#include "platform/read_only_file.hpp"
#include "tools/zanibus_jokes/joke_format.hpp"
#include "tools/zanibus_jokes/joke_writer.hpp"

namespace {

constexpr int jokes_per_round = 20000;
constexpr int rounds = 5; // 100,000 jokes from each database, the two taking turns

// A database of n jokes of 5 lines (title and 4 of 20 to 76 characters), written by a child process so
// that building it leaves nothing in this one's memory.
bool make_database(const std::string& dir, int n)
{
    pid_t child = ::fork();
    if (child == 0) {
        std::vector<jokes::Joke> all;
        unsigned seed = 12345;
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
        for (int i = 0; i < n; ++i) {
            jokes::Joke joke;
            joke.body = "Witz " + std::to_string(i + 1) + "\n";
            joke.line_count = 5; // the same for both sizes, so only the size differs
            for (int l = 1; l < joke.line_count; ++l)
                joke.body += std::string(20 + next() % 57, static_cast<char>('a' + next() % 26)) + "\n";
            all.push_back(std::move(joke));
        }
        jokes::DatabaseImage image;
        std::string error;
        bool ok = jokes::encode_jokes(all, image, error) && jokes::write_database(dir, image, error);
        if (!ok)
            std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Bring both files into the page cache, as a door that has run for a while finds them.
    std::system(("cat '" + dir + "/zanibus!.dat' '" + dir + "/zanibus!.idx' >/dev/null").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The same reading as the door's, one read per byte: the alternative to reading a piece and
// keeping only its first line.
std::string read_line_bytewise(joke_files::JokeDatabase& db)
{
    std::string line;
    std::uint8_t c;
    while (line.size() < static_cast<std::size_t>(joke_files::joke_line_piece) &&
           kit::platform::read_at(db.data_file, db.data_position, {&c, 1}) == 1) {
        ++db.data_position;
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(line.data()), line.size());
    joke_files::decode_joke_line(bytes);
    return line;
}

struct Reader {
    joke_files::JokeDatabase db;
    long lines = 0;          // lines read, so the work cannot be left out
    double seconds = 0;      // time spent in rounds
};

bool run_round(Reader& r, bool bytewise)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < jokes_per_round; ++i) {
        joke_files::JokeIndexRecord record;
        if (!joke_files::pick_joke(r.db, record)) {
            std::fprintf(stderr, "%s\n", r.db.error.c_str());
            return false;
        }
        for (int l = 0; l < record.line_count; ++l)
            r.lines += !(bytewise ? read_line_bytewise(r.db) : joke_files::read_joke_line(r.db)).empty();
    }
    r.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

} // namespace

int main()
{
    char pattern[] = "/tmp/bench-joke-pick-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::string base = pattern, big_dir = base + "/big", small_dir = base + "/small";
    ::mkdir(big_dir.c_str(), 0755);
    ::mkdir(small_dir.c_str(), 0755);
    if (!make_database(big_dir, 32768) || !make_database(small_dir, 10))
        return 1;

    const long rss_start = bench::resident_kb();
    Reader small, big, big_bytewise;
    if (!joke_files::open_joke_database(small.db, 1, small_dir) || !joke_files::open_joke_database(big.db, 1, big_dir) ||
        !joke_files::open_joke_database(big_bytewise.db, 1, big_dir))
        return 1;
    for (int i = 0; i < rounds; ++i)
        if (!run_round(small, false) || !run_round(big, false) || !run_round(big_bytewise, true))
            return 1;
    const long rss_end = bench::resident_kb();

    const double jokes = static_cast<double>(jokes_per_round) * rounds;
    const double small_ns = small.seconds / jokes * 1e9, big_ns = big.seconds / jokes * 1e9;
    const double bytewise_ns = big_bytewise.seconds / jokes * 1e9;
    const double ratio = big_ns / small_ns;
    std::printf("pick + read, %.0f jokes each (lines: %ld / %ld)\n", jokes, small.lines, big.lines);
    std::printf("  10 jokes:      %8.0f ns per joke\n", small_ns);
    std::printf("  32,768 jokes:  %8.0f ns per joke   (%.2fx the small one, goal <= 1.50x)\n", big_ns, ratio);
    std::printf("  byte by byte:  %8.0f ns per joke   (32,768 jokes, %.2fx reading in pieces)\n", bytewise_ns,
                bytewise_ns / big_ns);
    std::printf("  resident memory: %ld kB before, %ld kB after all rounds (growth %ld kB, goal: none)\n",
                rss_start, rss_end, rss_end - rss_start);
    std::system(("rm -rf '" + base + "'").c_str());
    const bool ok = ratio <= 1.5 && rss_end - rss_start < 64;
    std::printf("  %s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
