#pragma once
// Log files kept open between entries, so an entry costs one write rather than
// an open, a write and a close. At the first entry after each call of
// check_paths_again() (the day logs call it once a second) a file still open is
// checked against the file now at its path (device and inode): a file removed
// or renamed while open (logs rotated by hand or by a tool) is closed and the
// entry goes to a file created anew at the path. Asking once a second rather
// than at every entry spares a system call per entry; entries written in the
// second after a rotation go to the rotated file, as with any program that
// keeps its log open. A failed or short write closes the file, and the next
// entry opens it again. Entries are written straight to the file, never held
// back, so nothing is lost when the program ends.
// Not thread-safe, but for check_paths_again(): the day logs call the rest
// under their write lock.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/log_file.h"

namespace hw {

class OpenLogFiles {
public:
    OpenLogFiles() = default;
    OpenLogFiles(const OpenLogFiles&) = delete;
    OpenLogFiles& operator=(const OpenLogFiles&) = delete;
    ~OpenLogFiles();

    // Appends the pieces to the file at `path` in one write, creating the file,
    // and its folder when that is missing (one level only). A file that cannot
    // be opened or written loses the entry silently, and so does one whose
    // folder or file is a link or not a plain file.
    void append(const std::string& path, std::initializer_list<std::string_view> pieces);

    // Closes every file; the next entry of each opens it again.
    void close_all();

    // The next entry of each open file checks that the file is still the one at
    // its path. Safe from any thread.
    void check_paths_again() { check_round_.fetch_add(1, std::memory_order_relaxed); }

private:
    struct OpenFile {
        std::intptr_t handle = -1;
        platform::log_file::Identity identity;
        std::uint32_t checked_in_round = 0;  // the check_round_ when it was last checked
    };

    // The file open at `path`, opened or reopened when needed; null when it cannot be.
    OpenFile* file_at(const std::string& path);

    std::unordered_map<std::string, OpenFile> files_;
    std::atomic<std::uint32_t> check_round_{0};
};

}  // namespace hw
