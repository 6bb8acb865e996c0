// What the RTD and thermistor families register under every Brand: their
// class names in the order the host learns them, with their records' sizes,
// help and icon.
#include "platform/resources.h"
#include "tests/families/family_fixture.h"

#include <map>

namespace {

// Each Brand's library is loaded on its own, and only classes whose menu command is a key of the
// table are kept, so the list gathered holds exactly these families in the order the plug-in
// registered them.
TEST_F(FamilyTest, RtdAndThermistorTypesRegisterInOrderUnderEachBrand) {
    struct Type {
        int settingsSize;
        int helpContext;
        const char* icon;
    };
    const std::map<int, Type> types = {
        {2991, {2096, 1090, "KR2038_ICO"}},
        {2953, {1576, 1110, "KR2091_ICO"}},
        {2988, {1640, 1113, "KR2063_ICO"}},
    };
    const std::map<std::string, std::vector<std::string>> classes = {
        {"Plain", {"KR2038_MODULE", "KR2091_MODULE"}},
        {"XX01", {"1038_MODULE", "1091_MODULE"}},
        {"XX04", {"ZVTH8_MODULE", "ZRTD3_MODULE"}},
        {"XX03", {"S5038_I_MODULE", "S5091_I_MODULE", "S5063_I_MODULE"}},
        {"XX05", {"O2038_MODULE", "O2091_MODULE"}},
        {"XX06", {"S3038_MODULE", "HB3091_IN"}},
        {"QarLink", {"I5038_I_MODULE", "I5091_I_MODULE", "I5063_I_MODULE"}},
    };
    for (const auto& [prefix, expected] : classes) {
        SCOPED_TRACE(prefix);
        // Resetting before each load keeps one Brand's registered classes out of the next
        // library's list.
        vnxhost::Reset();
        vnxhost::Plugin* plugin = Load(prefix + "_5K");
        ASSERT_TRUE(plugin);
        std::vector<std::string> registered;
        for (const vnxhost::RegisteredClass& r : plugin->classes) {
            const auto type = types.find(r.def.menuCommand);
            if (type == types.end())
                continue;
            SCOPED_TRACE(r.className);
            registered.push_back(r.className);
            EXPECT_EQ(r.def.settingsSize, type->second.settingsSize);
            // The runtime and per-channel runtime sizes are the same for all three families, so
            // they are checked as constants rather than kept in the table.
            EXPECT_EQ(r.def.runtimeSize, 56);
            EXPECT_EQ(r.def.channelRuntimeSize, 8);
            EXPECT_EQ(r.def.helpContext, type->second.helpContext);
            EXPECT_EQ(plat::BitmapName(r.def.iconBitmap), type->second.icon);
        }
        // Compared as a whole vector after the loop, so a missing, extra or reordered class fails
        // here even when every size matched.
        EXPECT_EQ(registered, expected);
    }
}

} // namespace
