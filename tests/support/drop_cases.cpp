// The runner of the drop-file cases.
#include "support/drop_cases.hpp"

#include <set>
#include <sstream>

#include "door/kit/drop/drop_files.hpp"
#include "support/drop_dir.hpp"

namespace drop_test {

namespace {

template <typename T>
void expect_value(const std::optional<T>& wanted, const T& got, const char* what)
{
    if (wanted) {
        EXPECT_EQ(got, *wanted) << what;
    }
}

std::string_view line_end_of(std::string_view line)
{
    if (line.ends_with("\r\n"))
        return "\r\n";
    if (line.ends_with('\n'))
        return "\n";
    return "\r\n";
}

bool is_written_back(kit::DropFileType type)
{
    switch (type) {
    case kit::DropFileType::chain_txt:
    case kit::DropFileType::door_sys_short:
    case kit::DropFileType::door_sys_long:
    case kit::DropFileType::door_sys_five:
    case kit::DropFileType::sfdoors: return true;
    default: return false;
    }
}

// The values a text drop file carries, as a reader left them.
void expect_same_values(const kit::Session& again, const kit::Session& s)
{
    EXPECT_EQ(again.drop_file_type, s.drop_file_type);
    EXPECT_EQ(again.user_name, s.user_name);
    EXPECT_EQ(again.user_alias, s.user_alias);
    EXPECT_EQ(again.location, s.location);
    EXPECT_EQ(again.sysop_name, s.sysop_name);
    EXPECT_EQ(again.port_number, s.port_number);
    EXPECT_EQ(again.line_speed, s.line_speed);
    EXPECT_EQ(again.node_number, s.node_number);
    EXPECT_EQ(again.security_level, s.security_level);
    EXPECT_EQ(again.time_left, s.time_left);
    EXPECT_EQ(again.ansi_enabled, s.ansi_enabled);
    EXPECT_EQ(again.rip_enabled, s.rip_enabled);
    EXPECT_EQ(again.screen_length, s.screen_length);
}

} // namespace

void expect_values(const kit::Kit& kit, const SessionValues& v)
{
    const kit::Session& s = kit.session;
    expect_value(v.type, s.drop_file_type, "drop_file_type");
    expect_value(v.file_name, s.drop_file_name, "drop_file_name");
    expect_value(v.file_dir, s.drop_file_dir, "drop_file_dir");
    expect_value(v.user, s.user_name, "user_name");
    expect_value(v.alias, s.user_alias, "user_alias");
    expect_value(v.location, s.location, "location");
    expect_value(v.sysop, s.sysop_name, "sysop_name");
    expect_value(v.system, s.system_name, "system_name");
    expect_value(v.port, s.port_number, "port_number");
    expect_value(v.speed, s.line_speed, "line_speed");
    expect_value(v.node, s.node_number, "node_number");
    expect_value(v.security, s.security_level, "security_level");
    expect_value(v.minutes, static_cast<int>(s.time_left), "time_left");
    expect_value(v.ansi, s.ansi_enabled, "ansi_enabled");
    expect_value(v.avatar, s.avatar_enabled, "avatar_enabled");
    expect_value(v.rip, s.rip_enabled, "rip_enabled");
    expect_value(v.screen, s.screen_length, "screen_length");
    expect_value(v.door32_comm_type, kit.drop.door32_comm_type, "DOOR32.SYS connection type");
    expect_value(v.door32_handle, kit.drop.door32_handle, "DOOR32.SYS handle");
    expect_value(v.sfdoors_optional, kit.drop.sfdoors_optional_present, "SFDOORS.DAT optional lines");
}

::testing::AssertionResult written_back_as(std::string_view before, std::string_view after,
                                           const std::map<std::size_t, std::string>& changed)
{
    const auto old_lines = raw_lines(before);
    const auto new_lines = raw_lines(after);
    if (new_lines.size() != old_lines.size())
        return ::testing::AssertionFailure()
               << new_lines.size() << " lines written back of " << old_lines.size() << " read";
    std::ostringstream wrong;
    for (const auto& [n, value] : changed)
        if (n < 1 || n > old_lines.size())
            wrong << "line " << n << " is not in the file\n";
    for (std::size_t i = 0; i < new_lines.size(); ++i) {
        auto c = changed.find(i + 1);
        const std::string expected =
            c == changed.end() ? old_lines[i] : c->second + std::string(line_end_of(old_lines[i]));
        if (new_lines[i] != expected)
            wrong << "line " << i + 1 << ": " << ::testing::PrintToString(new_lines[i]) << ", expected "
                  << ::testing::PrintToString(expected) << "\n";
    }
    if (!wrong.str().empty())
        return ::testing::AssertionFailure() << wrong.str();
    return ::testing::AssertionSuccess();
}

void check_drop_case(const DropCase& c)
{
    SCOPED_TRACE(c.what);
    CurrentTempDir dir;
    kit::Kit k;
    k.session.program_name = "zanibuss";
    write_file(c.name, c.text);
    ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
    k.session.drop_line_speed = k.session.line_speed;
    expect_values(k, c.read);
    if (c.session_end)
        c.session_end(k.session);
    const kit::Session ended = k.session;
    ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files)) << k.drop.error;
    EXPECT_TRUE(written_back_as(c.text, read_file(c.name), c.written));
    EXPECT_EQ(testing_files::directory_entries("."), std::set<std::string>{c.name})
        << "only the BBS's file, by its own name";

    if (!is_written_back(ended.drop_file_type))
        return;
    kit::Kit again;
    again.session.program_name = "zanibuss";
    ASSERT_TRUE(kit::read_drop_file(again.session, again.drop, again.config)) << "written back: " << again.drop.error;
    SCOPED_TRACE("read again after the write-back");
    expect_same_values(again.session, ended);
}

} // namespace drop_test
