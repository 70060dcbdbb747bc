/*
 * Builds the client information tests expect from the bot, in its two wire forms, and compares
 * sent bytes with such a text while leaving the share digits open.
 */
#include "support/login_texts.h"

namespace hw::test {

std::string my_info(std::string_view nick) {
    return "$MyINFO $ALL " + std::string(nick) +
           " Hubweaver 1.02 by Quorvane <++ V:0.674,M:A,H:1/1/1,S:9>$ $Cable\x01$$" + std::string(12, '#') +
           "$|";
}

std::string in_info(std::string_view nick) {
    return "$IN " + std::string(nick) + "$DHubweaver 1.02 by Quorvane$CCable$F\x01$S" + std::string(12, '#') +
           "$Tc++ v0.674 mA h1/1/1 s9$|";
}

::testing::AssertionResult matches_with_share(const std::string& actual, const std::string& expected) {
    // Equal sizes come first, so the loop can index both strings by i and twelve '#' accept
    // exactly twelve digits.
    bool ok = actual.size() == expected.size();
    for (std::size_t i = 0; ok && i < expected.size(); ++i) {
        if (expected[i] != '#') {
            ok = actual[i] == expected[i];
        } else {
            // Only the first '#' of a run excludes 0: "##" accepts "10" but not "01".
            const bool first = i == 0 || expected[i - 1] != '#';
            ok = actual[i] >= (first ? '1' : '0') && actual[i] <= '9';
        }
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sent:     " << ::testing::PrintToString(actual)
                                         << "\nexpected: " << ::testing::PrintToString(expected);
}

}  // namespace hw::test
