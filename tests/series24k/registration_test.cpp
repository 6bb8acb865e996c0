// What QarLink_24K registers under each Brand's file name, type by type in
// the order the host learns them, and the driver menu it inserts.
#include "platform/menu.h"
#include "platform/resources.h"
#include "tests/families/family_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace {

// What a type registers whatever the Brand, by its menu command.
struct Type {
    // Checks, Brand by Brand, what QarLink_24K registers when loaded under each Brand's file name,
    // and the menu it inserts. kTypes holds what a menu command's type registers under any Brand.
    // kBrands lists each Brand's registrations in the order the host must receive them. The first
    // test joins the two through the menu command, using xx03Description only under XX03 and only
    // when it is not nullptr. The second reads menu position 3, which stays a placeholder without
    // a popup except under QarLink, whose popup must render as kQarlMenu.
    int helpContext;
    const char* icon;
    const char* description;
    const char* xx03Description; // nullptr: the same
    int runtimeSize;
};
// Keyed by menu command. For example, 2955 under XX03 must register S24034-O Digital Outputs and
// under any other Brand KR2645 8 Digital Output. 2956 has no XX03 text, so XX03 gets the common
// one. Every runtime size is 56 except 2966 with 64.
const std::map<int, Type> kTypes = {
    {2953, {1231, "KR2634O_ICO", "KR2634 Digital Outputs", "S24034-O Digital Outputs", 56}},
    {2951, {1132, "KR2613_ICO", "KR2613 16 Digital Inputs", "S24013-I 16 Digital Inputs", 56}},
    {2952, {1200, "KR2667_ICO", "KR2667 8 Digital Input", "S5667-I Digital Inputs", 56}},
    {2954, {1195, "KR2674_ICO", "KR2674 Digital Outputs", "S5058-O 8 Digital Outputs", 56}},
    {2964, {1195, "KR2639_ICO", "KR2639 8 Digital Output", "S5058-O 8 Digital Outputs", 56}},
    {2961, {1195, "KR2681_ICO", "KR2681 8 Digital Output", "S5058-O 8 Digital Outputs", 56}},
    {2962, {1195, "KR2669_ICO", "KR2669 8 Digital Output", "S5058-O 8 Digital Outputs", 56}},
    {2963, {1195, "KR2643_ICO", "KR2643 8 Digital Outputs", "S5058-O 8 Digital Outputs", 56}},
    {2955, {1195, "KR2645O_ICO", "KR2645 8 Digital Output", "S24034-O Digital Outputs", 56}},
    {2956, {1195, "KR2645I_ICO", "KR2645 8 Digital Inputs", nullptr, 56}},
    {2957, {1195, "KR2622_ICO", "KR2622 Digital Input", "S5022-I 16 Digital Inputs", 56}},
    {2958, {1195, "KR2689I_ICO", "KR2689 Digital Input", nullptr, 56}},
    {2959, {1195, "KR2689O_ICO", "KR2689 8 Digital Output", "S24034-O Digital Outputs", 56}},
    {2960, {1200, "KR2696_ICO", "KR2696 8 Digital Input ", nullptr, 56}},
    {2965, {1140, "KR2628I_ICO", "KR2628 4 Digital Input", nullptr, 56}},
    {2966, {1140, "KR2628O_ICO", "KR2628 4 Digital Output", nullptr, 64}},
};

// A type as one Brand registers it; the input picture only under QARL.
struct Registered {
    int menuCommand;
    const char* className;
    const char* defaultName;
    // Empty unless given, and only QarLink rows give one, so every other Brand must register an
    // input bitmap whose name reads as empty.
    const char* inputBitmap = "";
};
using Brand = std::vector<Registered>;

// std::map visits the Brands in key order: Plain, QarLink, then the XX Brands by number. Within a
// Brand, the vector order is the registration order. QarLink registers all 16 commands. XX03 also
// registers 16, with S5058_O_MODULE serving five of them. Plain, XX05 and XX06 register 10, XX01
// registers 9 with no 2965, and XX04 registers 4, two per class.
const std::map<std::string, Brand> kBrands = {
    {"QarLink",
     {{2953, "I24034_O_MODULE", "I24034-O-00", "I24034O_IN"},
      {2951, "I24013_I_MODULE", "I-24013-I-00", "I24013I_IN"},
      {2952, "I24067I_MODULE", "I24067I-00", "I5667I_IN"},
      {2954, "I24074_O_MODULE", "I24074-O-00", "I24074O_IN"},
      {2964, "I24039_O_MODULE", "I24039-O-00", "I24039O_IN"},
      {2961, "I24081_O_MODULE", "I24081-O-00", "I24081O_IN"},
      {2962, "I24069_O_MODULE", "I24069-O-00", "I24069O_IN"},
      {2963, "I24043_O_MODULE", "I24043-O-00", "I24043O_IN"},
      {2955, "I24045_O_MODULE", "I24045-O-00", "I24045O_IN"},
      {2956, "I24045I_MODULE", "I24045-I-00", "I24045I_IN"},
      {2957, "I24022_I_MODULE", "I-24022-I-00", "I24022_IN"},
      {2958, "I24089I_MODULE", "I24089-I-00", "I24089I_IN"},
      {2959, "I24089_O_MODULE", "I24089-O-00", "I24089O_IN"},
      {2960, "I24096I_MODULE", "I24096I-00", "I24096I_IN"},
      {2965, "I24028I_MODULE", "I24028-Inp00", "I24028I_IN"},
      {2966, "I24028O_MODULE", "I24028O-00", "I24028O_IN"}}},
    {"XX03",
     {{2953, "S5634_O_MODULE", "S2634-O-00"},
      {2951, "5613_I_MODULE", "S-5613-I-00"},
      {2952, "S5667I_MODULE", "S5667I-00"},
      {2954, "S5058_O_MODULE", "S5058-O-00"},
      {2964, "S5058_O_MODULE", "S5058-O-00"},
      {2961, "S5058_O_MODULE", "S5058-O-00"},
      {2962, "S5058_O_MODULE", "S5058-O-00"},
      {2963, "S5058_O_MODULE", "S5058-O-00"},
      {2955, "S5045_O_MODULE", "S5045-O-00"},
      {2956, "5645I_MODULE", "5045-I-00"},
      {2957, "5022_I_MODULE", "S-5022-I-00"},
      {2958, "5689I_MODULE", "5089-I-00"},
      {2959, "S5089_O_MODULE", "S5089-O-00"},
      {2960, "S5696I_MODULE", "S5696I-00"},
      {2965, "5628I_MODULE", "5628-Inp00"},
      {2966, "S5628O_MODULE", "S5628O-00"}}},
    {"Plain",
     {{2951, "KR2613_MODULE", "KR2613-00"},
      {2952, "KR2667_MODULE", "KR2667-00"},
      {2955, "KR2645O_MODULE", "KR2645O-00"},
      {2956, "KR2645I_MODULE", "KR2645I-00"},
      {2957, "KR2622_MODULE", "KR2622-00"},
      {2958, "KR2689I_MODULE", "KR2689I-00"},
      {2959, "KR2689O_MODULE", "KR2689"},
      {2960, "KR2696_MODULE", "KR2696-00"},
      {2965, "KR2628I_MODULE", "KR2628I-00"},
      {2966, "KR2628O_MODULE", "KR2628O-00"}}},
    {"XX01",
     {{2951, "1613_MODULE", "1613-00"},
      {2952, "1667_MODULE", "1667-00"},
      {2955, "1045O_MODULE", "1045-Out00"},
      {2956, "1645I_MODULE", "1045-Inp00"},
      {2957, "1022_MODULE", "1022-00"},
      {2958, "1689I_MODULE", "1089-Inp00"},
      {2959, "1089O_MODULE", "1089-Out00"},
      {2960, "1696_MODULE", "1696-00"},
      {2966, "1628O_MODULE", "1628-00"}}},
    {"XX04",
     {{2952, "ZELDI8_MODULE", "ZEL-DI8-00"},
      {2955, "ZELDO7_MODULE", "ZEL-DO7-00"},
      {2959, "ZELDO7_MODULE", "ZEL-DO7-00"},
      {2960, "ZELDI8_MODULE", "ZEL-DI8-00"}}},
    {"XX06",
     {{2951, "3613_MODULE", "S3613-00"},
      {2952, "S3667_MODULE", "S3667-00"},
      {2955, "S3045_MODULE", "S3045-Out00"},
      {2956, "S2645I_MODULE", "S3045-Inp00"},
      {2957, "3022_MODULE", "S3022-00"},
      {2958, "S2689I_MODULE", "S3089-Inp00"},
      {2959, "S3089_MODULE", "S3089-Out00"},
      {2960, "S3696_MODULE", "S3696-00"},
      {2965, "S3628I_MODULE", "S3628Inp00"},
      {2966, "S3628O_MODULE", "S3628O-00"}}},
    {"XX05",
     {{2951, "O2613_MODULE", "O2613-00"},
      {2952, "O2667_MODULE", "O2667-00"},
      {2955, "O2045_MODULE", "O2045-Out00"},
      {2956, "O2645I_MODULE", "O2045-Inp00"},
      {2957, "O2622_MODULE", "O2622-00"},
      {2958, "O2689I_MODULE", "O2089-Inp00"},
      {2959, "O2089_MODULE", "O2089-Out00"},
      {2960, "O2696_MODULE", "O2696-00"},
      {2965, "O2628I_MODULE", "O2628Inp00"},
      {2966, "O2628O_MODULE", "O2628-00"}}},
};

// The title at menu position 3, then the popup as MenuTree renders it from depth 1, with two more
// spaces per level. Each item carries its command in brackets, except one that opens a submenu.
// The order is the menu's own, not the registration order.
const char* kQarlMenu = "QAR-LINK-24K\n"
                        "  &Serial Port Configurtion [4991]\n"
                        "  I-24013 (16 ch. DI) [2951]\n"
                        "  I-24067 (8 ch. DI) [2952]\n"
                        "  I-24022 (16 ch. DI) [2957]\n"
                        "  I-24045 (8 DI, 8 DO)\n"
                        "    Digital Output [2955]\n"
                        "    Digital Input [2956]\n"
                        "  I-24034 (16 ch. DO) [2953]\n"
                        "  I-24074 (8 ch. DO) [2954]\n"
                        "  I-24089 (8 DI, 8 DO)\n"
                        "    Digital Input [2958]\n"
                        "    Digital Output [2959]\n"
                        "  I-24096 (16 ch. DI) [2960]\n"
                        "  I-24081 (8 ch. DO) [2961]\n"
                        "  I-24069 (8 ch. DO) [2962]\n"
                        "  I-24043 (8 ch. DO) [2963]\n"
                        "  I-24039 (8 ch. DO) [2964]\n"
                        "  I-24028 (4 DI, 4 DO)\n"
                        "    Digital Input [2965]\n"
                        "    Digital Output [2966]\n";

class Registration24K : public FamilyTest {};

// The class count is asserted first so the indexed loop cannot run past plugin->classes. Every
// registration must have settings size 1576 and channel runtime size 4, whatever its type.
TEST_F(Registration24K, EachBrandRegistersItsTypesInOrderWithTheirConstants) {
    for (const auto& [prefix, expected] : kBrands) {
        SCOPED_TRACE(prefix);
        vnxhost::Reset();
        // Each Brand is its own plugin file, named by its prefix plus _24K, loaded into a host
        // reset just before.
        vnxhost::Plugin* plugin = Load(prefix + "_24K", "24K");
        ASSERT_TRUE(plugin);
        ASSERT_EQ(plugin->classes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Registered& want = expected[i];
            const vnxhost::RegisteredClass& r = plugin->classes[i];
            SCOPED_TRACE(want.className);
            const Type& type = kTypes.at(want.menuCommand);
            EXPECT_EQ(r.def.menuCommand, want.menuCommand);
            EXPECT_EQ(r.className, want.className);
            EXPECT_EQ(r.defaultName, want.defaultName);
            EXPECT_EQ(r.description, prefix == "XX03" && type.xx03Description ? type.xx03Description
                                                                              : type.description);
            EXPECT_EQ(r.def.helpContext, type.helpContext);
            EXPECT_EQ(r.def.settingsSize, 1576);
            EXPECT_EQ(r.def.runtimeSize, type.runtimeSize);
            EXPECT_EQ(r.def.channelRuntimeSize, 4);
            EXPECT_EQ(plat::BitmapName(r.def.iconBitmap), type.icon);
            EXPECT_EQ(plat::BitmapName(r.def.inputBitmap), want.inputBitmap);
        }
    }
}

TEST_F(Registration24K, OnlyQarlInsertsTheDriverMenuWithEveryTypesCommand) {
    for (const auto& [prefix, expected] : kBrands) {
        SCOPED_TRACE(prefix);
        vnxhost::Reset();
        ASSERT_TRUE(Load(prefix + "_24K", "24K"));
        char text[64] = {};
        // The item is found by position, so the inserted menu must sit exactly at position 3;
        // GetSubMenu gives nullptr where that item opens no popup.
        GetMenuString(vnxhost::MainMenu(), 3, text, sizeof text, MF_BYPOSITION);
        HMENU popup = GetSubMenu(vnxhost::MainMenu(), 3);
        if (prefix != "QarLink") {
            EXPECT_STREQ(text, "placeholder");
            EXPECT_EQ(popup, nullptr);
            continue;
        }
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(std::string(text) + "\n" + plat::MenuTree(popup, 1), kQarlMenu);
    }
}

} // namespace
