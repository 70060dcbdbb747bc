// The default settings folder: the service's folder for an installed program,
// the folder beside the executable for a build run where it was built.

#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace hw::platform {
namespace {

TEST(DefaultSettingsFolder, FollowsWhereTheProgramIs) {
    EXPECT_EQ(default_settings_folder(kInstalledProgramFolder), kServiceSettingsFolder);
    EXPECT_EQ(std::string(kServiceSettingsFolder).substr(std::string(kServiceSettingsFolder).rfind('/')),
              "/hubweaver");
    EXPECT_EQ(default_settings_folder("/home/me/hubweaver/build"), "/home/me/hubweaver/build");
    EXPECT_EQ(default_settings_folder(std::string(kInstalledProgramFolder) + "/sub"),
              std::string(kInstalledProgramFolder) + "/sub");
}

}  // namespace
}  // namespace hw::platform
