// Command-line handling of zanibus-jokes and the five commands over the source reader, the
// format and the writer.
#include "tools/zanibus_jokes/commands.hpp"

#include <charconv>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/read_only_file.hpp"
#include "tools/zanibus_jokes/joke_format.hpp"
#include "tools/zanibus_jokes/joke_source.hpp"
#include "tools/zanibus_jokes/joke_writer.hpp"

namespace jokes {

namespace {

constexpr std::size_t errors_shown = 20;
constexpr std::size_t source_piece_size = 64 * 1024; // bytes of a source read at a time

const char* const usage_text =
    "usage: zanibus-jokes build [--numbered-titles TEXT] [--replace] SOURCE... DIR\n"
    "       zanibus-jokes list DIR\n"
    "       zanibus-jokes show DIR N\n"
    "       zanibus-jokes export DIR\n"
    "       zanibus-jokes check DIR\n";

int usage(std::string& err, const std::string& problem)
{
    if (!problem.empty())
        err += "zanibus-jokes: " + problem + "\n";
    err += usage_text;
    return 2;
}

// A failure of a command: its message on the error output, exit status 1.
int fail(std::string& err, const std::string& message)
{
    err += "zanibus-jokes: " + message + "\n";
    return 1;
}

int build(std::span<const std::string> args, std::string& out, std::string& err)
{
    SourceOptions options;
    std::vector<std::string> names;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!options_done && a == "--") {
            options_done = true;
        } else if (!options_done && a == "--replace") {
            options.replace = true;
        } else if (!options_done && a == "--numbered-titles") {
            if (i + 1 >= args.size())
                return usage(err, "--numbered-titles needs a text");
            options.numbered_titles = true;
            options.title_text = args[++i];
        } else if (!options_done && a.starts_with("--numbered-titles=")) {
            options.numbered_titles = true;
            options.title_text = a.substr(std::strlen("--numbered-titles="));
        } else if (!options_done && a.size() > 1 && a[0] == '-') {
            return usage(err, "unknown option " + a);
        } else {
            names.push_back(a);
        }
    }
    if (names.size() < 2)
        return usage(err, "build needs at least one source and a directory");
    std::string dir = names.back();
    names.pop_back();

    Diagnostics diag;
    // The database is written as the sources are read, a piece at a time: what the build holds
    // does not grow with the sources. A directory that cannot take it is told after the sources'
    // own faults, which are looked for all the same.
    DatabaseWriter writer;
    std::string writer_error;
    bool stored = writer.open(dir, writer_error);
    std::size_t count = 0;
    const JokeSink take = [&](Joke&& joke) {
        if (stored && !writer.add(joke, writer_error))
            stored = false;
    };
    std::vector<std::uint8_t> piece(source_piece_size);
    for (const std::string& name : names) {
        kit::platform::Fd source = kit::platform::open_read_only(name);
        if (!source) {
            diag.errors.push_back(name + ": " + std::strerror(errno));
            continue;
        }
        SourceStream stream(name, options, count, take, diag);
        for (;;) {
            const long n = kit::platform::read_next(source, piece);
            if (n < 0) {
                diag.errors.push_back(name + ": " + std::strerror(errno));
                break;
            }
            if (n == 0)
                break;
            feed_source(stream, {reinterpret_cast<const char*>(piece.data()), static_cast<std::size_t>(n)});
        }
        finish_source(stream);
    }
    if (diag.errors.empty() && count == 0)
        diag.errors.push_back("no jokes in the sources");
    if (diag.errors.empty() && (!stored || !writer.commit(writer_error)))
        diag.errors.push_back(writer_error);
    for (const std::string& w : diag.warnings)
        err += w + "\n";
    if (!diag.errors.empty()) {
        for (std::size_t i = 0; i < diag.errors.size() && i < errors_shown; ++i)
            err += diag.errors[i] + "\n";
        if (diag.errors.size() > errors_shown)
            err += "... and " + std::to_string(diag.errors.size() - errors_shown) + " more errors\n";
        return fail(err, "nothing written to " + dir);
    }
    out += dir + ": " + std::to_string(count) + " jokes written\n";
    return 0;
}

bool open_database(const std::string& dir, DatabaseImage& image, DatabasePaths& paths, std::string& err)
{
    std::string error;
    if (read_database(dir, image, paths, error))
        return true;
    fail(err, error);
    return false;
}

int list(const std::string& dir, std::string& out, std::string& err)
{
    DatabaseImage image;
    DatabasePaths paths;
    if (!open_database(dir, image, paths, err))
        return 1;
    std::int64_t total = record_total(image);
    for (std::int64_t n = 0; n < total; ++n) {
        StoredJoke joke = read_stored_joke(image, n);
        out += std::to_string(n + 1) + "\t";
        if (joke.outside)
            out += "(points outside the data file)";
        else if (joke.lines.empty())
            out += "(no lines)";
        else
            out += kit::platform::cp437_to_utf8(joke.lines.front());
        out += "\n";
    }
    return 0;
}

int show(const std::string& dir, const std::string& number, std::string& out, std::string& err)
{
    long long n = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (ec != std::errc{} || end != number.data() + number.size())
        return usage(err, "not a record number: " + number);
    DatabaseImage image;
    DatabasePaths paths;
    if (!open_database(dir, image, paths, err))
        return 1;
    std::int64_t total = record_total(image);
    if (n < 1 || n > total)
        return fail(err, paths.index + ": no record " + number + " (there are " + std::to_string(total) + ")");
    StoredJoke joke = read_stored_joke(image, n - 1);
    for (const std::string& line : joke.lines)
        out += kit::platform::cp437_to_utf8(line) + "\n";
    if (joke.outside)
        return fail(err, paths.index + ": record " + number + " points outside " + paths.data);
    if (joke.ended_early)
        return fail(err, paths.data + " ends after " + std::to_string(joke.lines.size()) + " of the record's " +
                             std::to_string(joke.record.line_count) + " lines");
    return 0;
}

int export_database(const std::string& dir, std::string& out, std::string& err)
{
    DatabaseImage image;
    DatabasePaths paths;
    if (!open_database(dir, image, paths, err))
        return 1;
    std::string error;
    if (!export_source(image, out, error)) {
        out.clear();
        return fail(err, paths.index + ": " + error);
    }
    return 0;
}

int check(const std::string& dir, std::string& out, std::string& err)
{
    DatabaseImage image;
    DatabasePaths paths;
    if (!open_database(dir, image, paths, err))
        return 1;
    std::vector<std::string> faults = check_image(image, paths.index, paths.data);
    for (const std::string& f : faults)
        err += f + "\n";
    if (!faults.empty())
        return 1;
    out += dir + ": " + std::to_string(record_total(image)) + " records, every line present\n";
    return 0;
}

} // namespace

int run_command(std::span<const std::string> args, std::string& out, std::string& err)
{
    if (args.empty())
        return usage(err, "");
    const std::string& command = args[0];
    auto rest = args.subspan(1);
    if (command == "--help" || command == "-h" || command == "help") {
        out += usage_text;
        return 0;
    }
    if (command == "build")
        return build(rest, out, err);
    if (command == "list" || command == "export" || command == "check") {
        if (rest.size() != 1)
            return usage(err, command + " needs a directory");
        if (command == "list")
            return list(rest[0], out, err);
        if (command == "export")
            return export_database(rest[0], out, err);
        return check(rest[0], out, err);
    }
    if (command == "show") {
        if (rest.size() != 2)
            return usage(err, "show needs a directory and a record number");
        return show(rest[0], rest[1], out, err);
    }
    return usage(err, "unknown command " + command);
}

} // namespace jokes
