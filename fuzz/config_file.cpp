// libFuzzer target: any bytes as the configuration file, read line by line, with a custom
// door-information file in a BBS directory that CustomFileName lines may name, then the
// settings applied at the end of the set-up.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/kit/config/config_file.hpp"
#include "door/kit/kit_state.hpp"

namespace {

std::string bbs_dir;   // holds CUSTOM.TXT and DOOR.CFG-like neighbours
std::string start_dir; // the fuzzer's own directory, restored after every input

void make_bbs_dir()
{
    char tmpl[] = "/tmp/fuzz_config_file.XXXXXX";
    if (!::mkdtemp(tmpl))
        std::abort();
    bbs_dir = tmpl;
    std::ofstream(bbs_dir + "/CUSTOM.TXT", std::ios::binary)
        << "2\r\n19200\r\nJOHN SMITH\r\n1:30\r\nY\r\nLevel 20\r\n" << std::string(300, 'x') << "\r\nnew york\n";
    std::error_code ec;
    start_dir = std::filesystem::current_path(ec).string();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(bbs_dir, ignored);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (bbs_dir.empty())
        make_bbs_dir();
    if (size == 0)
        return 0;
    std::FILE* f = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!f)
        return 0;
    kit::Kit kit;
    kit.session.config_file_name = "ZANIBUS!.CFG";
    kit.session.drop_file_path = bbs_dir;
    kit.config.start_dir = start_dir;
    kit::read_config_stream(kit.session, kit.config, f);
    std::fclose(f);
    kit::apply_config_at_end_of_setup(kit.session, kit.config);
    kit::restore_start_directory(kit.config);
    // Paths are taken whole; no value outgrows its line.
    const std::size_t path_line_max = kit::config_line_max;
    if (kit.session.drop_file_path.size() > std::max(bbs_dir.size(), path_line_max) ||
        kit.session.user_name.size() > kit::user_name_max ||
        kit.session.sysop_name.size() > kit::sysop_name_max ||
        kit.session.location.size() > kit::location_max ||
        kit.config.door_dir.size() > path_line_max)
        std::abort();
    return 0;
}
