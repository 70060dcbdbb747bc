/*
 * Feeds lists of words to parse_command_line and checks the action, the folder and the problem
 * text that come back in one CommandLine. The words are arguments only, so an empty list is a
 * valid request for the window.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

TEST(CommandLine, Parses) {
    using A = CommandLine::Action;
    struct Case {
        std::vector<std::string> words;
        A action;
        std::string folder;
    };
    // Word order does not matter, and help wins over --headless. A --dir with a missing or empty
    // value fails instead of running without a folder.
    const Case cases[] = {
        {{}, A::RunWindow, ""},
        {{"--headless"}, A::RunHeadless, ""},
        {{"--headless", "--dir", "/srv/bridge"}, A::RunHeadless, "/srv/bridge"},
        {{"--dir=/srv/b", "--headless"}, A::RunHeadless, "/srv/b"},
        {{"--dir", "d"}, A::RunWindow, "d"},
        {{"--help"}, A::ShowHelp, ""},
        {{"--headless", "-h"}, A::ShowHelp, ""},
        {{"--dir"}, A::Fail, ""},
        {{"--dir", ""}, A::Fail, ""},
        {{"--verbose"}, A::Fail, ""},
        {{"headless"}, A::Fail, ""},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse_command_line(c.words);
        std::string joined;
        for (const auto& w : c.words) joined += w + " ";
        EXPECT_EQ(line.action, c.action) << "for: " << joined;
        EXPECT_EQ(line.folder, c.folder) << "for: " << joined;
        // A problem text is present exactly when the action is Fail.
        EXPECT_EQ(line.action == A::Fail, !line.problem.empty()) << "for: " << joined;
    }
    EXPECT_NE(parse_command_line({"--bogus"}).problem.find("--bogus"), std::string::npos);
}

}  // namespace
}  // namespace hw
