// The settings file loader on any file: loading it, encoding what was loaded
// and loading that again gives the same bytes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/global_state.h"
#include "core/settings_file.h"
#include "support/fuzz_check.h"

namespace {

// One file per process, so parallel fuzzing jobs never share it.
const std::string& settings_path() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("hubweaver-fuzz-" + std::to_string(getpid()) + ".dat")).string();
    return path;
}

void write_file(const std::uint8_t* data, std::size_t size) {
    std::ofstream out(settings_path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<std::uint8_t> load_and_encode() {
    hw::GlobalState state;
    hw::load_settings(state, settings_path());
    return hw::encode_settings_file(state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    write_file(data, size);
    const std::vector<std::uint8_t> first = load_and_encode();
    write_file(first.data(), first.size());
    const std::vector<std::uint8_t> second = load_and_encode();
    hw::fuzz::require(first == second, "settings load, save and load again give the same bytes");
    std::filesystem::remove(settings_path());
    return 0;
}
