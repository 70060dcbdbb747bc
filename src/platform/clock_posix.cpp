/*
 * Uses localtime_r, which fills the caller's own tm rather than a shared one.
 */
#include "platform/clock.h"

namespace hw::platform {

std::tm local_calendar_time(std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    return parts;
}

}  // namespace hw::platform
