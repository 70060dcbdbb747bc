/*
 * Makes a uniquely named folder for a test and deletes it afterwards, and reads and writes whole
 * files as raw bytes.
 */
#include "support/temp_folder.h"

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/random_bytes.h"

namespace hw::test {

TempFolder::TempFolder() {
    // A name nobody has, made by this process alone (create_directory fails for one that exists).
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::array<unsigned char, 6> random{};
        platform::fill_random(random);
        std::string name = "hubweaver-test-";
        // The low five bits pick one of 32 characters, so a byte of 42 gives index 10, an 'a'.
        for (unsigned char byte : random) name += "0123456789abcdefghijklmnopqrstuv"[byte & 31];
        const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
        std::error_code failed;
        // False means either a taken name or an error; both lead to another name, until 100
        // attempts have failed.
        if (std::filesystem::create_directory(candidate, failed)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, failed);
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken rights away from the folder; without them its entries could not be
    // removed. Errors are ignored because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace hw::test
