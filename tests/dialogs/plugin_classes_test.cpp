// The built plug-ins register the channel-bar classes at set-up and take them
// away at unload.
#include "framework/channel_bar.h"
#include "platform/gdi.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "tests/support/test_paths.h"
#include "vnxhost/host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each of the three plug-in builds must register both bar classes when it is set up and unregister
// them when it is unloaded, so the next build starts with neither class present. The host folder
// is a per-process temporary directory, removed at the end.
TEST(PluginChannelBarClasses, RegisteredAtSetUpAndGoneAfterUnload) {
    fs::path folder = fs::temp_directory_path() / ("vnx-classes-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    vnxhost::SetHostFolder(folder.string());
    vnxhost::Reset();
    for (const char* build : {"5K", "3K", "24K"}) {
        SCOPED_TRACE(build);
        auto* plugin =
            vnxhost::LoadPlugin(std::string(VNX_PLUGIN_DIR) + "/QarLink_" + build + ".so");
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(plugin->setupResult, 1);
        for (const char* name : {CHANNEL_BUTTON_CLASS, LESSMORE_BUTTON_CLASS}) {
            WNDCLASS wc{};
            ASSERT_TRUE(GetClassInfo(nullptr, name, &wc)) << name;
            // CS_DBLCLKS is needed for the buttons to receive the double-clicks the bar reports.
            // The two extra window bytes hold the state word that the dialog tests read at offset
            // 0.
            EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS));
            EXPECT_EQ(wc.cbClsExtra, 0);
            EXPECT_EQ(wc.cbWndExtra, 2) << "the button state";
            EXPECT_EQ(wc.hCursor, LoadCursor(nullptr, IDC_ARROW));
            EXPECT_EQ(wc.hbrBackground, GetStockObject(DKGRAY_BRUSH));
            EXPECT_NE(wc.hInstance, nullptr);
        }
        EXPECT_EQ(vnxhost::UnloadPlugin(plugin), 1);
        WNDCLASS gone{};
        EXPECT_FALSE(GetClassInfo(nullptr, CHANNEL_BUTTON_CLASS, &gone));
        EXPECT_FALSE(GetClassInfo(nullptr, LESSMORE_BUTTON_CLASS, &gone));
    }
    vnxhost::Reset();
    fs::remove_all(folder);
}

} // namespace
