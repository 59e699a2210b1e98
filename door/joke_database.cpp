// Placeholder.
#include "door/joke_database.hpp"

#include <unistd.h>

namespace door {
JokeDatabase::~JokeDatabase()
{
    if (data_fd >= 0) ::close(data_fd);
    if (index_fd >= 0) ::close(index_fd);
}
bool open_joke_database(JokeDatabase& db, std::int64_t, const std::string&) { db.error = "not built"; return false; }
void seed_generator(JokeDatabase& db, std::uint16_t seed) { db.state = seed; }
int draw_random(JokeDatabase&) { return 0; }
std::int32_t choose_record(std::int64_t, int) { return 0; }
bool pick_joke(JokeDatabase&, JokeIndexRecord&) { return false; }
std::string read_joke_line(JokeDatabase&) { return {}; }
void decode_joke_line(std::span<std::uint8_t>) {}
} // namespace door
