// A settings file in TOML, whatever it holds: refused with every problem on a
// line of its own, or imported; what was imported exports and imports again to
// the same settings file, byte for byte.

#include "control/settings_toml.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/defaults.h"
#include "core/global_state.h"
#include "core/settings_file.h"
#include "support/fuzz_check.h"

namespace {

std::vector<std::uint8_t> imported_file(const hw::ImportedSettings& imported) {
    hw::GlobalState state;
    hw::apply_defaults(state);
    hw::apply_imported_settings(state, imported);
    return hw::encode_settings_file(state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    hw::ImportedSettings imported;
    const std::vector<std::string> problems = hw::settings_from_toml(text, imported);
    if (!problems.empty()) {
        // A file with nothing to import is refused as a whole; every other problem names its line.
        for (const std::string& problem : problems)
            hw::fuzz::require(problem.rfind("line ", 0) == 0 || problem.rfind("the file holds no", 0) == 0,
                              "every problem names its line or the whole file");
        hw::fuzz::require(imported.global_block.empty(), "a refused file imports nothing");
        return 0;
    }
    const std::vector<std::uint8_t> first = imported_file(imported);

    hw::GlobalState state;
    hw::apply_defaults(state);
    hw::apply_imported_settings(state, imported);
    hw::ImportedSettings again;
    hw::fuzz::require(hw::settings_from_toml(hw::settings_to_toml(state, true), again).empty(),
                      "an export imports without a problem");
    hw::fuzz::require(imported_file(again) == first, "export then import gives the same settings file");
    return 0;
}
