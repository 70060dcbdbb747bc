#include "platform/wake_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace hw::platform {

WakeSignal::~WakeSignal() {
    const int fd = fd_.load();
    if (fd >= 0) ::close(fd);
}

int WakeSignal::open_fd() {
    int fd = fd_.load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    const int created = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (created < 0) return -1;
    if (fd_.compare_exchange_strong(fd, created, std::memory_order_acq_rel)) return created;
    ::close(created);  // another thread opened it first
    return fd;
}

void WakeSignal::notify() {
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

void WakeSignal::clear() {
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
}

}  // namespace hw::platform
