// Fuzzes the door's reader with arbitrary index and data files: every pick must stay inside the
// index, and every line must be a piece of at most 79 bytes that ends at its only stored line feed, or
// at the end of the data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "joke_files/joke_database.hpp"
#include "platform/read_only_file.hpp"

namespace {

// A directory of the input's own, removed again when the input is done.
struct WorkDir {
    std::string path;
    WorkDir()
    {
        // In memory where there is such a file system: a disk's journal would make every input
        // cost a few milliseconds.
        char in_memory[] = "/dev/shm/fuzz-joke-db-XXXXXX";
        char on_disk[] = "/tmp/fuzz-joke-db-XXXXXX";
        const char* made = ::mkdtemp(in_memory);
        if (!made)
            made = ::mkdtemp(on_disk);
        if (!made)
            std::abort();
        path = made;
    }
    ~WorkDir()
    {
        ::unlink((path + "/" + joke_files::joke_index_file_name).c_str());
        ::unlink((path + "/" + joke_files::joke_data_file_name).c_str());
        ::rmdir(path.c_str());
    }
};

void put(const WorkDir& dir, const std::string& name, const uint8_t* bytes, size_t size)
{
    std::string path = dir.path + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        std::abort();
    if (size > 0 && ::write(fd, bytes, size) != static_cast<ssize_t>(size))
        std::abort();
    ::close(fd);
}

void fail(const char* what)
{
    std::fprintf(stderr, "joke_database: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two bytes of seed, one byte of index length (in bytes), then the index and the data file.
    if (size < 3)
        return 0;
    std::uint16_t seed = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    size_t index_size = std::min<size_t>(data[2], size - 3);
    WorkDir dir;
    put(dir, joke_files::joke_index_file_name, data + 3, index_size);
    put(dir, joke_files::joke_data_file_name, data + 3 + index_size, size - 3 - index_size);

    joke_files::JokeDatabase db;
    if (!joke_files::open_joke_database(db, seed, dir.path))
        fail("cannot open files that exist");
    for (int pick = 0; pick < 4; ++pick) {
        joke_files::JokeIndexRecord record;
        if (!joke_files::pick_joke(db, record)) {
            if (db.error.empty())
                fail("a failed pick without a message");
            return 0;
        }
        if (db.record_number < 0 || db.record_number >= db.record_total)
            fail("a record outside the index");
        for (int line = 0; line < record.line_count && line < 300; ++line) {
            std::string text = joke_files::read_joke_line(db);
            if (text.empty())
                break;
            if (text.size() > 79)
                fail("a piece longer than 79 bytes");
            // Only the last byte may have been a stored line feed; a decoded 0x0A elsewhere is
            // a stored 0x1B and belongs to the text.
            bool ends_line = text.back() == '\n';
            for (size_t i = 0; i + (ends_line ? 1 : 0) < text.size(); ++i)
                if (static_cast<uint8_t>(text[i] + joke_files::joke_byte_offset) == '\n')
                    fail("a stored line feed inside a piece");
            if (!ends_line && text.size() != 79 && db.data_position != kit::platform::file_size(db.data_file))
                fail("a short piece before the end of the data");
        }
    }
    return 0;
}
