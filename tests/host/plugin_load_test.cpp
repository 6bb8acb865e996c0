// The real built plug-ins loaded into the stand-in host.
#include "host/hostnames.h"
#include "platform/menu.h"
#include "vnxhost/host.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string pluginPath(const char* build) {
    return std::string(VNX_PLUGIN_DIR) + "/QarLink_" + build + ".so";
}

class PluginLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("vnxhost-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        vnxhost::SetHostFolder(folder.string());
        vnxhost::Reset();
    }
    void TearDown() override {
        vnxhost::Reset();
        fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_F(PluginLoad, BindsEveryNameInOrderThenSetsUp) {
    vnxhost::Plugin* plugin = vnxhost::LoadPlugin(pluginPath("5K"));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->setupResult, 1);
    std::vector<std::string> expected(HostVariableNames.begin(), HostVariableNames.end());
    expected.insert(expected.end(), HostFunctionNames.begin(), HostFunctionNames.end());
    EXPECT_EQ(vnxhost::LookupLog(), expected);
    EXPECT_EQ(plugin->defineDllModuleCalls, 1);
    EXPECT_EQ(plugin->variables.size(), 7u);
    EXPECT_EQ(vnxhost::UnloadPlugin(plugin), 1);
}

} // namespace
