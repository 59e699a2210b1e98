// The joke tool: the source reader, the stored format, the atomic write, and the program itself
// run on real files, the installed German fortune file among them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "joke_files/joke_database.hpp"
#include "support/temp_dir.hpp"
#include "tools/zanibus_jokes/joke_format.hpp"
#include "tools/zanibus_jokes/joke_source.hpp"
#include "tools/zanibus_jokes/joke_writer.hpp"

namespace {

const char* const fortune_file = "/usr/share/games/fortunes/de/witze";

using testing_files::read_file;
using testing_files::write_file;

std::set<std::string> entries(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

struct ToolRun {
    int status = -1;
    std::string out, err;
};

class TempDir : public ::testing::Test {
protected:
    testing_files::TempDir temp;
    std::string dir = temp.path;

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Runs the installed program with `args`, standard output and error caught in files.
    ToolRun tool(const std::vector<std::string>& args) const
    {
        std::string command = std::string("'") + JOKES_BIN + "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        command += " >'" + path(".out") + "' 2>'" + path(".err") + "'";
        ToolRun r;
        int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_file(path(".out"));
        r.err = read_file(path(".err"));
        ::unlink(path(".out").c_str());
        ::unlink(path(".err").c_str());
        return r;
    }
};

// Reads one source text with titles; the jokes, and the errors joined by newlines.
struct Parsed {
    std::vector<jokes::Joke> jokes;
    jokes::Diagnostics diag;
    bool ok = false;
};
Parsed parse(std::string_view text, jokes::SourceOptions options = {})
{
    Parsed p;
    p.ok = jokes::read_joke_source("f.txt", text, options, p.jokes, p.diag);
    return p;
}

std::vector<std::string> lines_of(const jokes::Joke& joke)
{
    std::vector<std::string> out;
    for (std::string_view l : jokes::joke_lines(joke))
        out.emplace_back(l);
    return out;
}

TEST(JokeSource, CharactersBecomeWhatTheScreenShows)
{
    struct Case {
        const char* source; // one text line, UTF-8
        const char* stored; // CP437
    };
    const Case cases[] = {
        {"Grüße aus Köln", "Gr\x81\xE1" "e aus K\x94ln"},
        {"\u201Ehallo\u201C, \u201Cja\u201D \u201Aso\u2018 \u2019s", "\"hallo\", \"ja\" 'so' 's"},
        {"a \u2013 b \u2014 c \u2010 d", "a - b - c - d"},
        {"und\u2026", "und..."},
        {"a\u00A0b\u202Fc", "a b c"},
        {"\u00A9 2026, \u00A7 3, 90\u00B0", "(c) 2026, \x15 3, 90\xF8"},
        {"a\tb", "a       b"},
        {"12345678\tx", "12345678        x"},
        {"\tEingerückt", "        Einger\x81" "ckt"},
        {"Leerzeichen am Ende   \t ", "Leerzeichen am Ende"},
        {"Windows-Zeile\r", "Windows-Zeile"},
        {"\u00BD \u00E9 \u03B1 \u2591", "\xAB \x82 \xE0 \xB0"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(std::string("Titel\n") + c.source + "\n");
        ASSERT_TRUE(p.ok) << c.source << ": " << (p.diag.errors.empty() ? "" : p.diag.errors[0]);
        ASSERT_EQ(p.jokes.size(), 1u);
        EXPECT_EQ(lines_of(p.jokes[0]), (std::vector<std::string>{"Titel", c.stored})) << c.source;
    }
}

TEST(JokeSource, ForbiddenCharactersAreReportedWithPlaceAndCharacter)
{
    struct Case {
        const char* line;
        const char* expected; // part of the message after "f.txt:2:"
    };
    const Case cases[] = {
        {"Schnee\u2603mann", "7: character U+2603 '\u2603' has no CP437 form"},
        {"ab\u2219", "3: character U+2219 '\u2219' is the one CP437 byte"},
        {"x\x1B[31m", "2: control character U+001B cannot be shown"},
        {"\u263A", "1: character U+263A '\u263A' would reach the caller as a control code"},
        {"\u25AC", "1: character U+25AC"}, // CP437 0x16, the AVATAR command byte
        {"\u2190 links", "1: character U+2190"},
        {"\x7F", "1: control character U+007F"},
        {"ok \xC3(", "4: invalid UTF-8"},
        {"\xE2\x82", "1: invalid UTF-8"},
        {"\xC0\xAF", "1: invalid UTF-8"},        // overlong
        {"\xED\xA0\x80", "1: invalid UTF-8"},    // surrogate
    };
    for (const Case& c : cases) {
        Parsed p = parse(std::string("Titel\n") + c.line + "\n");
        EXPECT_FALSE(p.ok) << c.line;
        ASSERT_EQ(p.diag.errors.size(), 1u) << c.line;
        EXPECT_EQ(p.diag.errors[0].rfind(std::string("f.txt:2:") + c.expected, 0), 0u) << p.diag.errors[0];
    }
}

TEST(JokeSource, ReplaceWritesQuestionMarksButNotForBrokenUtf8)
{
    jokes::SourceOptions options;
    options.replace = true;
    Parsed p = parse("T\n\u2603 \u2219 \x1B \u263A.\n", options);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(lines_of(p.jokes[0])[1], "? ? ? ?.");
    EXPECT_FALSE(parse("T\nab\xFF\n", options).ok);
}

TEST(JokeSource, EveryErrorOfAFileIsReported)
{
    Parsed p = parse("T\n\u2603\nok\n\u2603\n%\nT2\n\u2603\n");
    EXPECT_FALSE(p.ok);
    ASSERT_EQ(p.diag.errors.size(), 3u);
    EXPECT_EQ(p.diag.errors[2].rfind("f.txt:7:1:", 0), 0u);
}

TEST(JokeSource, JokesAreSplitAtPercentLines)
{
    Parsed p = parse("\xEF\xBB\xBF%\nEins\nText\n\n  mit Luecke\n\n\n%\n%\n\n\n%  \nZwei\n%\u00AD\u00A0\r\n\nDrei");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.jokes.size(), 3u);
    EXPECT_EQ(lines_of(p.jokes[0]), (std::vector<std::string>{"Eins", "Text", "", "  mit Luecke"}));
    EXPECT_EQ(p.jokes[0].line_count, 4);
    EXPECT_EQ(p.jokes[0].source_line, 2);
    EXPECT_EQ(lines_of(p.jokes[1]), (std::vector<std::string>{"Zwei"}));
    EXPECT_EQ(lines_of(p.jokes[2]), (std::vector<std::string>{"Drei"}));
    EXPECT_EQ(p.jokes[2].source_line, 16);
}

TEST(JokeSource, NumberedTitlesCountAcrossFiles)
{
    jokes::SourceOptions options;
    options.numbered_titles = true;
    options.title_text = "Witz";
    std::vector<jokes::Joke> all;
    jokes::Diagnostics diag;
    ASSERT_TRUE(jokes::read_joke_source("a", "Erste Zeile\nzweite\n%\nnoch einer\n", options, all, diag));
    ASSERT_TRUE(jokes::read_joke_source("b", "%\n\ndritter\n%\n", options, all, diag));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(lines_of(all[0]), (std::vector<std::string>{"Witz 1", "Erste Zeile", "zweite"}));
    EXPECT_EQ(lines_of(all[2]), (std::vector<std::string>{"Witz 3", "dritter"}));

    options.title_text = "Witz\u2603";
    EXPECT_FALSE(parse("x\n", options).ok);
}

TEST(JokeSource, LongLinesWrapAtBlanks)
{
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "Wort" + std::to_string(i) + (i % 3 ? " " : "  ");
    Parsed p = parse("T\n" + words + "\n");
    ASSERT_TRUE(p.ok);
    std::vector<std::string> lines = lines_of(p.jokes[0]);
    ASSERT_GT(lines.size(), 3u);
    std::string joined;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 77u);
        EXPECT_NE(lines[i].front(), ' ');
        EXPECT_NE(lines[i].back(), ' ');
        joined += (i > 1 ? " " : "") + lines[i];
    }
    auto squeeze = [](std::string t) {
        for (std::size_t at; (at = t.find("  ")) != std::string::npos;)
            t.erase(at, 1);
        return t;
    };
    EXPECT_EQ(squeeze(joined + " "), squeeze(words));
    EXPECT_EQ(p.jokes[0].line_count, static_cast<int>(lines.size()));
}

TEST(JokeSource, WrapCasesAtTheEdges)
{
    struct Case {
        std::string line;
        std::vector<std::string> pieces;
    };
    const std::string a77(77, 'a'), b80(80, 'b');
    const Case cases[] = {
        {a77, {a77}},
        {a77 + " x", {a77, "x"}},
        {a77 + "x", {a77, "x"}},                      // one word longer than a line: cut
        {b80 + " " + b80, {b80.substr(0, 77), "bbb", b80.substr(0, 77), "bbb"}},
        {"     " + b80, {"     " + b80.substr(0, 72), b80.substr(72)}},
        {std::string(76, 'c') + " %", {std::string(76, 'c'), " %"}}, // never a separator line
        {"% " + b80, {" %", b80.substr(0, 77), "bbb"}},                // nor the first piece
        {std::string(80, ' ') + "x", {"   x"}},
        {"", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jokes::wrap_line(c.line, 77), c.pieces) << c.line;
}

TEST(JokeSource, OverlongTitlesAndHugeJokesAreRefused)
{
    Parsed p = parse("\n\n" + std::string(78, 't') + "\ntext\n");
    ASSERT_EQ(p.diag.errors.size(), 1u);
    EXPECT_EQ(p.diag.errors[0], "f.txt:3:1: title is longer than 77 columns");

    std::string huge = "T\n";
    for (int i = 0; i < 32767; ++i)
        huge += "x\n";
    p = parse(huge);
    ASSERT_EQ(p.diag.errors.size(), 1u);
    EXPECT_NE(p.diag.errors[0].find("more than 32767 lines"), std::string::npos);
    huge.pop_back(), huge.pop_back();
    EXPECT_TRUE(parse(huge).ok); // 32767 lines with the title
}

TEST(JokeSource, BackquotesAreWarnedAbout)
{
    Parsed p = parse("T\ngeseh`n, `x`\nnichts\n");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.diag.warnings.size(), 1u);
    EXPECT_EQ(p.diag.warnings[0].rfind("f.txt:2:6: warning:", 0), 0u) << p.diag.warnings[0];
}

jokes::DatabaseImage image_of(std::string_view source)
{
    Parsed p = parse(source);
    EXPECT_TRUE(p.ok);
    jokes::DatabaseImage image;
    std::string error;
    EXPECT_TRUE(jokes::encode_jokes(p.jokes, image, error)) << error;
    return image;
}

// A line that starts with "% " and is too long for the screen: it is text, not a separator, and
// what is built from it exports to a source that builds the same database again.
TEST(JokeSource, LongLineAfterAPercentSignExportsAgain)
{
    const std::string source = "Titel\n% " + std::string(90, 'w') + "\n%\n";
    jokes::DatabaseImage image = image_of(source);
    std::string out, error;
    ASSERT_TRUE(jokes::export_source(image, out, error)) << error;
    EXPECT_EQ(image_of(out).data, image.data);
    EXPECT_EQ(image_of(out).index, image.index);
}

// A source read in pieces, as the build reads its files, gives what the whole text gives,
// wherever the pieces break: inside a line, a line end, a UTF-8 character or the byte-order mark.
TEST(JokeSource, PiecesReadAsTheWholeText)
{
    const std::string sources[] = {
        "\xEF\xBB\xBFErster\r\nZeile \u2013 eins\r\n%\r\nZweiter\n\u00C4\u00D6\u00DC \u201Ehier\u201C\n",
        "T\n" + std::string(100, 'x') + " y\n%\n\n%\nletzte Zeile ohne Ende",
        "A\n\u2603 falsch\nb`c\n%\nB\n\xFF\n%\n%\r",
    };
    for (const std::string& text : sources) {
        for (bool numbered : {false, true}) {
            jokes::SourceOptions options;
            options.numbered_titles = numbered;
            options.title_text = "Witz";
            const Parsed whole = parse(text, options);
            for (std::size_t size = 1; size <= text.size(); ++size) {
                Parsed pieces;
                std::size_t count = 0;
                const jokes::JokeSink take = [&](jokes::Joke&& j) { pieces.jokes.push_back(std::move(j)); };
                jokes::SourceStream stream("f.txt", options, count, take, pieces.diag);
                for (std::size_t at = 0; at < text.size(); at += size)
                    jokes::feed_source(stream, std::string_view(text).substr(at, size));
                pieces.ok = jokes::finish_source(stream);
                SCOPED_TRACE("pieces of " + std::to_string(size) + " bytes, numbered " + std::to_string(numbered));
                EXPECT_EQ(pieces.ok, whole.ok);
                EXPECT_EQ(pieces.diag.errors, whole.diag.errors);
                EXPECT_EQ(pieces.diag.warnings, whole.diag.warnings);
                ASSERT_EQ(pieces.jokes.size(), whole.jokes.size());
                EXPECT_EQ(count, whole.jokes.size());
                for (std::size_t i = 0; i < whole.jokes.size(); ++i) {
                    EXPECT_EQ(pieces.jokes[i].body, whole.jokes[i].body);
                    EXPECT_EQ(pieces.jokes[i].line_count, whole.jokes[i].line_count);
                    EXPECT_EQ(pieces.jokes[i].source_line, whole.jokes[i].source_line);
                }
            }
        }
    }
}

std::string record(std::int32_t offset, std::int16_t lines)
{
    auto o = static_cast<std::uint32_t>(offset);
    auto l = static_cast<std::uint16_t>(lines);
    return {static_cast<char>(o), static_cast<char>(o >> 8), static_cast<char>(o >> 16),
            static_cast<char>(o >> 24), static_cast<char>(l), static_cast<char>(l >> 8)};
}

TEST(JokeFormat, StoredBytesAreShiftedAndRecordsPointAtTitles)
{
    jokes::DatabaseImage image = image_of("Ab\n\x7E\xC3\xBC\n%\nZ\n");
    EXPECT_EQ(image.index, record(0, 2) + record(6, 1));
    EXPECT_EQ(image.data, std::string("\x52\x73\n\x8F\x92\n\x6B\n"));
    jokes::StoredJoke second = jokes::read_stored_joke(image, 1);
    EXPECT_EQ(second.lines, (std::vector<std::string>{"Z"}));
    EXPECT_TRUE(jokes::check_image(image, "i", "d").empty());
}

TEST(JokeFormat, EveryPlainByteButTheUnstorableOneSurvives)
{
    std::string body;
    for (int b = 1; b < 256; ++b)
        if (b != '\n' && b != joke_files::joke_unstorable_byte)
            body += static_cast<char>(b);
    body += '\n';
    jokes::Joke joke{body, static_cast<int>(body.size() + 78) / 79, "f", 1};
    jokes::DatabaseImage image;
    std::string error;
    ASSERT_TRUE(jokes::encode_jokes({joke}, image, error));
    EXPECT_EQ(image.data.find('\n'), image.data.size() - 1); // one line feed: the line's end
    jokes::StoredJoke back = jokes::read_stored_joke(image, 0);
    ASSERT_EQ(back.lines.size(), 4u);
    EXPECT_FALSE(back.ended_early);
    std::string joined;
    for (const std::string& l : back.lines)
        joined += l;
    EXPECT_EQ(joined + "\n", body);
}

TEST(JokeFormat, CheckFindsEveryFault)
{
    jokes::DatabaseImage image;
    image.data = "\x52\x73\n" + std::string(100, 'x') + "\n" + "\x52\n";
    image.index = record(0, 1) + record(3, 2) + record(500, 1) + record(-4, 1) + record(0, 0) +
                  record(105, 3) + "\x01\x02";
    std::vector<std::string> faults = jokes::check_image(image, "I", "D");
    const std::vector<std::string> expected = {
        "I: 2 bytes after the last whole record",
        "I: record 2: line 1 is longer than 78 bytes",
        "I: record 3: points outside D (offset 500, size 106)",
        "I: record 4: points outside D (offset -4, size 106)",
        "I: record 5: has no lines (line count 0)",
        "I: record 6: D ends after 1 of its 3 lines",
    };
    EXPECT_EQ(faults, expected);
    EXPECT_EQ(jokes::check_image(jokes::DatabaseImage{}, "I", "D"),
              (std::vector<std::string>{"I: holds no joke record"}));
}

TEST(JokeFormat, ExportRefusesWhatNoSourceCanSay)
{
    jokes::DatabaseImage image;
    image.data = "\x36\n";                       // a stored "%"
    image.index = record(0, 2) + record(0, 1);
    std::string out, error;
    EXPECT_FALSE(jokes::export_source(image, out, error));
    EXPECT_EQ(error, "record 1: line 1 cannot be written as source");
}

TEST_F(TempDir, TheDoorReadsWhatTheToolWrites)
{
    jokes::DatabaseImage image = image_of("Erster\nZeile \u2013 eins\n%\nZweiter\nAe: \u00C4\n");
    std::string error;
    ASSERT_TRUE(jokes::write_database(dir, image, error)) << error;
    joke_files::JokeDatabase db;
    ASSERT_TRUE(joke_files::open_joke_database(db, 1, dir)) << db.error;
    for (int i = 0; i < 6; ++i) {
        joke_files::JokeIndexRecord r;
        ASSERT_TRUE(joke_files::pick_joke(db, r)) << db.error;
        ASSERT_EQ(r.line_count, 2);
        std::string title = joke_files::read_joke_line(db), text = joke_files::read_joke_line(db);
        if (db.record_number == 0)
            EXPECT_EQ(title + text, "Erster\nZeile - eins\n");
        else
            EXPECT_EQ(title + text, "Zweiter\nAe: \x8E\n");
    }
}

TEST_F(TempDir, AFailedIndexRenamePutsTheOldDataBack)
{
    jokes::DatabaseImage old_image = image_of("Alt\n"), new_image = image_of("Neu\nmehr\n");
    std::string error;
    ASSERT_TRUE(jokes::write_database(dir, old_image, error)) << error;
    ::chmod(path("zanibus!.dat").c_str(), 0640);
    std::set<std::string> before = entries(dir);
    // The index's rename fails; every other operation is the real one.
    kit::platform::FileSystem files = kit::platform::real_file_system();
    files.rename = [](const std::string& from, const std::string& to) {
        if (to.ends_with("zanibus!.idx")) {
            errno = EIO;
            return -1;
        }
        return kit::platform::real_file_system().rename(from, to);
    };
    EXPECT_FALSE(jokes::write_database(dir, new_image, error, files));
    EXPECT_NE(error.find("zanibus!.idx"), std::string::npos) << error;
    EXPECT_EQ(read_file(path("zanibus!.dat")), old_image.data);
    EXPECT_EQ(read_file(path("zanibus!.idx")), old_image.index);
    EXPECT_EQ(entries(dir), before);

    ASSERT_TRUE(jokes::write_database(dir, new_image, error)) << error;
    EXPECT_EQ(read_file(path("zanibus!.dat")), new_image.data);
    struct stat st{};
    ::stat(path("zanibus!.dat").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the operator's permissions stay
    EXPECT_EQ(entries(dir), before);
}

// A database written a buffer at a time: every failing write, wherever it comes, and a writer
// given up before its commit leave the directory as it was; a whole run stores every record.
TEST_F(TempDir, AStreamedDatabaseIsWholeOrNothing)
{
    std::string error;
    const jokes::DatabaseImage old_image = image_of("Alt\n");
    ASSERT_TRUE(jokes::write_database(dir, old_image, error)) << error;
    const std::set<std::string> before = entries(dir);
    std::string source;
    for (int i = 0; i < 3000; ++i)
        source += "Witz " + std::to_string(i) + "\n" + std::string(60, 'a' + i % 26) + "\n%\n";
    const Parsed parsed = parse(source);
    ASSERT_TRUE(parsed.ok);
    jokes::DatabaseImage whole;
    ASSERT_TRUE(jokes::encode_jokes(parsed.jokes, whole, error));
    ASSERT_GT(whole.data.size(), 2 * jokes::DatabaseWriter::buffer_size);

    auto store_all = [&](const kit::platform::FileSystem& files, bool commit) {
        jokes::DatabaseWriter writer(files);
        if (!writer.open(dir, error))
            return false;
        for (const jokes::Joke& joke : parsed.jokes)
            if (!writer.add(joke, error))
                return false;
        return commit && writer.commit(error);
    };
    EXPECT_FALSE(store_all(kit::platform::real_file_system(), false));
    EXPECT_EQ(entries(dir), before);
    for (int failing = 1;; ++failing) {
        int writes = 0;
        kit::platform::FileSystem files = kit::platform::real_file_system();
        files.write = [&](int fd, std::string_view bytes, std::int64_t offset, std::size_t& done) {
            if (++writes == failing) {
                errno = ENOSPC;
                done = 0;
                return false;
            }
            return kit::platform::real_file_system().write(fd, bytes, offset, done);
        };
        const bool stored = store_all(files, true);
        if (stored) {
            EXPECT_GT(failing, 3) << "the data went out in more than one write";
            break;
        }
        SCOPED_TRACE("write " + std::to_string(failing) + " fails");
        EXPECT_NE(error.find("No space left"), std::string::npos) << error;
        EXPECT_EQ(read_file(path("zanibus!.dat")), old_image.data);
        EXPECT_EQ(read_file(path("zanibus!.idx")), old_image.index);
        EXPECT_EQ(entries(dir), before);
    }
    EXPECT_EQ(read_file(path("zanibus!.dat")), whole.data);
    EXPECT_EQ(read_file(path("zanibus!.idx")), whole.index);
    EXPECT_EQ(entries(dir), before);
}

TEST_F(TempDir, AnExistingNameInOtherCaseIsReplaced)
{
    write_file(path("ZANIBUS!.IDX"), "old");
    write_file(path("ZANIBUS!.DAT"), "old");
    std::string error;
    ASSERT_TRUE(jokes::write_database(dir, image_of("T\n"), error)) << error;
    EXPECT_EQ(entries(dir), (std::set<std::string>{"ZANIBUS!.IDX", "ZANIBUS!.DAT"}));
    EXPECT_EQ(read_file(path("ZANIBUS!.DAT")), "\x65\n");
}

TEST_F(TempDir, BuildListShowCheckAndExportRoundTrip)
{
    write_file(path("a.txt"), "Erster Witz\nEine Zeile mit \u201EAnf\u00FChrung\u201C.\n%\n"
                        "Zweiter Witz\n\n" + std::string(30, 'w') + " " + std::string(60, 'v') + "\n");
    write_file(path("b.txt"), "Dritter\r\nende\r\n");
    std::string db = path("db");
    ::mkdir(db.c_str(), 0755);
    ToolRun r = tool({"build", path("a.txt"), path("b.txt"), db});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, db + ": 3 jokes written\n");
    EXPECT_EQ(entries(db), (std::set<std::string>{"zanibus!.dat", "zanibus!.idx"}));

    r = tool({"list", db});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1\tErster Witz\n2\tZweiter Witz\n3\tDritter\n");
    r = tool({"show", db, "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Erster Witz\nEine Zeile mit \"Anf\u00FChrung\".\n");
    r = tool({"show", db, "2"});
    EXPECT_EQ(r.out, "Zweiter Witz\n\n" + std::string(30, 'w') + "\n" + std::string(60, 'v') + "\n");
    r = tool({"check", db});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, db + ": 3 records, every line present\n");

    r = tool({"export", db});
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(path("exported.txt"), r.out);
    std::string again = path("again");
    ::mkdir(again.c_str(), 0755);
    ASSERT_EQ(tool({"build", path("exported.txt"), again}).status, 0);
    EXPECT_EQ(read_file(again + "/zanibus!.idx"), read_file(db + "/zanibus!.idx"));
    EXPECT_EQ(read_file(again + "/zanibus!.dat"), read_file(db + "/zanibus!.dat"));
}

// A source on a named pipe (as a script hands one over) has no size to map: it is read whole.
TEST_F(TempDir, ASourceOnANamedPipeIsRead)
{
    const std::string fifo = path("jokes.pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { write_file(fifo, "Erster\nText\n%\nZweiter\nmehr\n"); });
    const std::string command = std::string("timeout 30 '") + JOKES_BIN + "' build '" + fifo + "' '" + dir +
                                "' >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    writer.join();
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << "124: the build waited for the pipe for good";
    EXPECT_EQ(tool({"list", dir}).out, "1\tErster\n2\tZweiter\n");
}

TEST_F(TempDir, ErrorsLeaveTheDatabaseUntouched)
{
    write_file(path("good.txt"), "Gut\nText\n");
    ASSERT_EQ(tool({"build", path("good.txt"), dir}).status, 0);
    write_file(path("bad.txt"), "Gut\nText\n%\nSchlecht\nein \u2603 hier\n");
    write_file(path("empty.txt"), "%\n\n%\n");
    const std::string idx = read_file(path("zanibus!.idx")), dat = read_file(path("zanibus!.dat"));
    const std::set<std::string> before = entries(dir);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"build", path("bad.txt"), dir}, path("bad.txt") + ":5:5: character U+2603"},
        {{"build", path("missing.txt"), dir}, path("missing.txt") + ": No such file"},
        {{"build", path("empty.txt"), dir}, "no jokes in the sources"},
        {{"build", path("good.txt"), path("nowhere")}, path("nowhere") + ": No such file"},
        {{"build", path("good.txt"), path("good.txt")}, path("good.txt") + ": not a directory"},
    };
    for (const Case& c : cases) {
        ToolRun r = tool(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(path("zanibus!.idx")), idx);
        EXPECT_EQ(read_file(path("zanibus!.dat")), dat);
        EXPECT_EQ(entries(dir), before);
    }
}

TEST_F(TempDir, CommandLineFaults)
{
    write_file(path("good.txt"), "Gut\n");
    ASSERT_EQ(tool({"build", path("good.txt"), dir}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, 2, "usage:"},
        {{"frobnicate"}, 2, "unknown command frobnicate"},
        {{"build", dir}, 2, "at least one source"},
        {{"build", "--shout", path("good.txt"), dir}, 2, "unknown option --shout"},
        {{"build", path("good.txt"), dir, "--numbered-titles"}, 2, "needs a text"},
        {{"show", dir}, 2, "needs a directory and a record number"},
        {{"show", dir, "x1"}, 2, "not a record number"},
        {{"show", dir, "2"}, 1, "no record 2 (there are 1)"},
        {{"show", dir, "0"}, 1, "no record 0"},
        {{"check", path("nowhere")}, 1, path("nowhere") + "/zanibus!.idx: No such file"},
        {{"list"}, 2, "list needs a directory"},
    };
    for (const Case& c : cases) {
        ToolRun r = tool(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(TempDir, CheckReportsBrokenFilesAndFails)
{
    write_file(path("zanibus!.dat"), "\x52\n");
    write_file(path("zanibus!.idx"), record(0, 3) + record(9, 1));
    ToolRun r = tool({"check", dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, path("zanibus!.idx") + ": record 1: " + path("zanibus!.dat") + " ends after 1 of its 3 lines\n" +
                         path("zanibus!.idx") + ": record 2: points outside " + path("zanibus!.dat") +
                         " (offset 9, size 2)\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(TempDir, TheGermanFortuneFileBuildsAndChecks)
{
    ASSERT_EQ(::access(fortune_file, R_OK), 0)
        << fortune_file << " is missing: tools/install-deps.sh installs the package fortunes-de";
    ToolRun r = tool({"build", "--numbered-titles", "Witz", fortune_file, dir});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, dir + ": 1070 jokes written\n");
    r = tool({"check", dir});
    EXPECT_EQ(r.status, 0) << r.err;
    r = tool({"list", dir});
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1070);
    EXPECT_NE(r.out.find("\n1070\tWitz 1070\n"), std::string::npos);

    // What the source wrote past 77 columns or outside CP437 is in the database in its place.
    jokes::DatabaseImage image;
    jokes::DatabasePaths paths;
    std::string error;
    ASSERT_TRUE(jokes::read_database(dir, image, paths, error)) << error;
    std::string all;
    for (std::int64_t n = 0; n < jokes::record_total(image); ++n)
        for (const std::string& line : jokes::read_stored_joke(image, n).lines) {
            EXPECT_LE(line.size(), 77u);
            all += line + "\n";
        }
    EXPECT_NE(all.find("Chuck Norris besitzt die Rechte an Copyright (c)."), std::string::npos);
    EXPECT_NE(all.find("\"Perwoll\" getr\x84nktem"), std::string::npos);

    r = tool({"export", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(path("export.txt"), r.out);
    std::string again = path("again");
    ::mkdir(again.c_str(), 0755);
    ASSERT_EQ(tool({"build", path("export.txt"), again}).status, 0);
    EXPECT_EQ(read_file(again + "/zanibus!.dat"), read_file(path("zanibus!.dat")));
    EXPECT_EQ(read_file(again + "/zanibus!.idx"), read_file(path("zanibus!.idx")));
}

TEST_F(TempDir, TheBundledCollectionBuildsCleanly)
{
    ToolRun r = tool({"build", std::string(SOURCE_DIR) + "/data/jokes/witze.txt", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, ""); // no warnings either
    r = tool({"check", dir});
    EXPECT_EQ(r.status, 0) << r.err;
    r = tool({"list", dir});
    EXPECT_GE(std::count(r.out.begin(), r.out.end(), '\n'), 40);
}

} // namespace
