/*
 * Checks that winsock_code turns errno values into the matching Winsock numbers, and that an
 * unknown value is added to 10000: 0x7fff is 32767 and gives 42767.
 */
#include "platform/socket_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace hw::platform {
namespace {

TEST(SocketErrors, MapsTheCodesTheTextsShow) {
    struct Case {
        int error_number;
        std::uint32_t code;
    };
    const Case cases[] = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},     {EHOSTUNREACH, 10065},
        {ENETUNREACH, 10051},  {ECONNRESET, 10054},    {EMFILE, 10024},
        {EADDRNOTAVAIL, 10049}, {0x7fff, 10000 + 0x7fff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error_number);
        EXPECT_EQ(winsock_code(c.error_number), c.code);
    }
}

}  // namespace
}  // namespace hw::platform
