/*
 * Uses localtime_s, whose Windows form takes the result first, then the time.
 */
#include "platform/clock.h"

namespace hw::platform {

std::tm local_calendar_time(std::time_t when) {
    std::tm parts{};
    localtime_s(&parts, &when);
    return parts;
}

}  // namespace hw::platform
