/*
 * Lets tests look at a hub's send buffer or fill it directly, with a SendLockGuard held for the
 * whole of each access.
 */
#include "support/send_queue.h"

#include <algorithm>
#include <cstring>

#include "core/send_buffer.h"

namespace hw::test {

std::string queued(Hub& hub) {
    SendLockGuard guard(hub);
    return std::string(guard.buffer().bytes.data(), guard.buffer().length);
}

void set_queue(Hub& hub, std::string_view bytes) {
    SendLockGuard guard(hub);
    clear_queue(guard.buffer());
    const std::size_t n = std::min(bytes.size(), kBufferCapacity);
    std::memcpy(guard.buffer().bytes.data(), bytes.data(), n);
    guard.buffer().length = static_cast<std::uint32_t>(n);
}

void append_to_queue(Hub& hub, std::string_view bytes) {
    SendLockGuard guard(hub);
    SendBuffer& queue = guard.buffer();
    // What does not fit is cut off: with 10 bytes of room left, 25 given bytes add their first 10.
    const std::size_t n = std::min(bytes.size(), kBufferCapacity - queue.length);
    std::memcpy(queue.bytes.data() + queue.length, bytes.data(), n);
    queue.length += static_cast<std::uint32_t>(n);
    guard.wake_worker_on_release();
}

std::string filler_command(std::size_t length) {
    // The two delimiters count towards the length: 10 gives eight x between them. Below 2 the
    // unsigned subtraction would wrap.
    return "$" + std::string(length - 2, 'x') + "|";
}

}  // namespace hw::test
