#include "console/open_log_files.h"

#include <array>

namespace hw {
namespace {

// More files than this open at once (many hubs, or addresses changed over a
// long day) closes them all first, so descriptors never pile up.
constexpr std::size_t kMostOpenFiles = 256;
// append leaves out non-empty pieces beyond this number, so raise it before passing more.
constexpr std::size_t kMostPieces = 8;

}  // namespace

OpenLogFiles::~OpenLogFiles() {
    close_all();
}

void OpenLogFiles::close_all() {
    for (auto& [path, file] : files_) platform::log_file::close(file.handle);
    files_.clear();
}

OpenLogFiles::OpenFile* OpenLogFiles::file_at(const std::string& path) {
    const std::uint32_t round = check_round_.load(std::memory_order_relaxed);
    const auto found = files_.find(path);
    if (found != files_.end()) {
        OpenFile& file = found->second;
        if (file.checked_in_round == round) return &file;
        if (platform::log_file::identity_at(path) == file.identity) {
            file.checked_in_round = round;
            return &file;
        }
        platform::log_file::close(file.handle);
        files_.erase(found);
    }
    const platform::log_file::Opened opened = platform::log_file::open_for_append(path);
    if (opened.handle == -1) return nullptr;
    if (files_.size() >= kMostOpenFiles) close_all();
    return &files_.insert_or_assign(path, OpenFile{opened.handle, opened.identity, round}).first->second;
}

void OpenLogFiles::append(const std::string& path, std::initializer_list<std::string_view> pieces) {
    std::array<std::string_view, kMostPieces> parts{};
    std::size_t count = 0;
    for (std::string_view piece : pieces) {
        if (!piece.empty() && count < parts.size()) parts[count++] = piece;
    }
    OpenFile* file = file_at(path);
    if (file == nullptr) return;
    if (!platform::log_file::append(file->handle, std::span(parts.data(), count))) {
        platform::log_file::close(file->handle);
        files_.erase(path);
    }
}

}  // namespace hw
