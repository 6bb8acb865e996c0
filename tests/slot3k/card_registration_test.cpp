// What QarLink_3K registers under each Brand's file name: the types in the
// order the host learns them with their names, texts, sizes, help and
// pictures, and the driver menu it inserts.
#include "platform/menu.h"
#include "platform/resources.h"
#include "tests/families/family_fixture.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The families the build's list holds (the table below names them all).
#define VNX_FAMILY(Prefix) #Prefix,
const std::set<std::string> kListed = {
#include "builds/families_3k.inc"
};
#undef VNX_FAMILY

struct Type {
    const char* family;
    int menu, help;
    const char* icon;
    int settings, runtime, channel;
    const char* description;     // its string under every Brand but XX03
    const char* descriptionXX03; // its string under XX03
};
const Type kTypes[] = {
    {"Kr2981o", 2950, 1133, "KR2981O_ICO", 1576, 56, 4, "KR2981O 8 Digital Output",
     "S5981-O 8 Digital Outputs"},
    {"Kr2925", 2951, 1134, "KR2925_ICO", 1576, 56, 4, "KR2925 16 Digital Input",
     "S5925-I 16 Digital Inputs"},
    {"Kr2949o", 2952, 1135, "KR2949O_ICO", 1576, 56, 4, "KR2949 Digital-Outputs",
     "S5949-O Digital Outputs"},
    {"Kr2949o1", 2953, 1135, "KR2949O1_ICO", 1576, 56, 4, "KR2949 Digital-Outputs",
     "S5949-O1 Digital Outputs"},
    {"Kr2925i", 2954, 1134, "KR2925I_ICO", 1576, 56, 4, "KR2022 16 Digital Input",
     "S5022-I 16 Digital Inputs"},
    {"Kr2939o", 2955, 1137, "KR2939O_ICO", 1576, 56, 4, "KR2939 Digital Outputs",
     "S5939-O 8 Digital Outputs"},
    {"Kr2967", 2956, 1138, "KR2967_ICO", 1576, 56, 4, "KR2967 8 Digital Input",
     "S5967-I Digital Inputs"},
    {"Kr2943o", 2957, 1139, "KR2943O_ICO", 1576, 56, 4, "KR2943O 8 Digital Output",
     "S5943-O 8 Digital Outputs"},
    {"Kr2919", 2958, 1140, "KR2919_ICO", 1584, 56, 8, "KR2919 Voltage Measurement",
     "S5919-I 8 Analog Input"},
    {"Kr2954", 2959, 1141, "KR2054_ICO", 1584, 56, 8, "KR2954 Thermocouple",
     "S5954-I 8 Analog/Thermo Input"},
    {"Kr2936", 2960, 1136, "KR2936_ICO", 1776, 184, 12, "i5036 Analog Output", nullptr},
    {"Kr2964", 2961, 1142, "KR2964_ICO", 1584, 56, 8, "KR2964 Measurement",
     "S5964-I 8 Analog Input"},
};

struct Row {
    int menu;
    const char* className;
    const char* defaultName;
    const char* inputBitmap; // loaded under QARL only
};
// By the library's file-name prefix, in the order the host learns them.
const std::map<std::string, std::vector<Row>> kRows = {
    {"Plain",
     {{2950, "KR2981O_MODULE", "KR2981O-00", ""},
      {2951, "KR2925_MODULE", "KR2925 16 Di", ""},
      {2954, "KR2925i_MODULE", "KR2022 16 Di", ""},
      {2956, "KR2967_MODULE", "KR2967-00", ""},
      {2957, "KR2943O_MODULE", "KR2943O-00", ""},
      {2958, "KR2919_MODULE", "KR2919-00", ""},
      {2959, "KR2954_MODULE", "KR2954-00", ""},
      {2961, "KR2964_MODULE", "KR2964-00", ""}}},
    {"XX01",
     {{2950, "1981O_MODULE", "1981-Out00", ""},
      {2951, "1925_MODULE", "1925-00", ""},
      {2954, "1925i_MODULE", "1925i-00", ""},
      {2956, "1967_MODULE", "1967-00", ""},
      {2957, "1943O_MODULE", "1943-Out00", ""},
      {2958, "1919_MODULE", "1919-00", ""},
      {2959, "1954_MODULE", "1954-00", ""},
      {2961, "1964_MODULE", "1964-00", ""}}},
    {"XX04",
     {{2950, "ZELDO7_MODULE", "ZEL-DO7-00", ""},
      {2956, "ZELDI8_MODULE", "ZEL-DI8-00", ""},
      {2957, "ZELDO7_MODULE", "ZEL-DO7-00", ""},
      {2958, "ZELV8_MODULE", "ZEL-V8-00", ""},
      {2959, "ZVTH8_MODULE", "ZELVTH8-00", ""},
      {2961, "ZELV8_MODULE", "ZEL-V8-00", ""}}},
    {"XX03",
     {{2950, "S5981_O_MODULE", "S5981-O-00", ""},
      {2951, "5925_I_MODULE", "S-5925-I-00", ""},
      {2952, "S5949_O_MODULE", "S5949-O-00", ""},
      {2953, "S5031_O_MODULE", "S5031-O-00", ""},
      {2954, "5925i_I_MODULE", "S-5925i-I-00", ""},
      {2955, "S5939_O_MODULE", "S5939-O-00", ""},
      {2956, "S5967I_MODULE", "S5967I-00", ""},
      {2957, "S5943_O_MODULE", "S5943-O-00", ""},
      {2958, "S5919-I_MODULE", "S5919-I-00", ""},
      {2959, "S5954_I_MODULE", "S5954-I-00", ""},
      {2961, "S5964-I_MODULE", "S5964-I-00", ""}}},
    {"XX06",
     {{2950, "S3981_MODULE", "S3981-Out00", ""},
      {2951, "3925_MODULE", "S3925-00", ""},
      {2954, "3925i_MODULE", "S3925i-00", ""},
      {2956, "S3967_MODULE", "S3967-00", ""},
      {2957, "S3943_MODULE", "S3943-Out00", ""},
      {2958, "S3919_MODULE", "S3919-00", ""},
      {2959, "S3954_MODULE", "S3954-00", ""},
      {2961, "S3964_MODULE", "S3964-00", ""}}},
    {"XX05",
     {{2950, "O2981_MODULE", "O2981-Out00", ""},
      {2951, "O2925_MODULE", "O2925-00", ""},
      {2954, "O2925i_MODULE", "O2925i-00", ""},
      {2956, "O2967_MODULE", "O2967-00", ""},
      {2957, "O2943_MODULE", "O2943-Out00", ""},
      {2958, "O2919_MODULE", "O2919-00", ""},
      {2959, "O2954_MODULE", "O2954-00", ""},
      {2961, "O2964_MODULE", "O2964-00", ""}}},
    {"QarLink",
     {{2950, "I5981_O_MODULE", "I3081-O-00", "I5981O_IN"},
      {2951, "I3025_I_MODULE", "I-3025-I-00", "I5925I_IN"},
      {2952, "I5949_O_MODULE", "I3049-O-00", "I5949O_IN"},
      {2953, "I5949_O1_MODULE", "I3049-O1-00", "I5949O1_IN"},
      {2954, "I3025_I1_MODULE", "I-3025-I1-00", "I5925iI_IN"},
      {2955, "I3039_O_MODULE", "I3039-O-00", "I5939O_IN"},
      {2956, "I3067I_MODULE", "I3067I-00", "I5967I_IN"},
      {2957, "I5943_O_MODULE", "I3043-O-00", "I5943O_IN"},
      {2958, "I3019-I_MODULE", "I3019-I-00", "I5919I_IN"},
      {2959, "I24054_I_MODULE", "I24054-I-00", "I5954I_IN"},
      {2960, "I2936O_MODULE", "I24036-00", "I5936O_IN"},
      {2961, "I3064-I_MODULE", "I3064-I-00", "I5964I_IN"}}},
};

const Type& TypeOf(int menu) {
    return *std::ranges::find(kTypes, menu, &Type::menu);
}

std::string Upper(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

class CardRegistration : public FamilyTest {};

TEST_F(CardRegistration, EachBrandRegistersItsTypesInOrder) {
    for (const auto& [prefix, rows] : kRows) {
        SCOPED_TRACE(prefix);
        vnxhost::Reset();
        vnxhost::Plugin* plugin = Load(prefix + "_3K", "3K");
        ASSERT_TRUE(plugin);
        std::vector<const Row*> expected;
        for (const Row& row : rows)
            if (kListed.contains(TypeOf(row.menu).family))
                expected.push_back(&row);
        ASSERT_EQ(plugin->classes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Row& row = *expected[i];
            const Type& type = TypeOf(row.menu);
            const vnxhost::RegisteredClass& r = plugin->classes[i];
            SCOPED_TRACE(type.family);
            EXPECT_EQ(r.def.menuCommand, row.menu);
            EXPECT_EQ(r.className, row.className);
            EXPECT_EQ(r.defaultName, row.defaultName);
            EXPECT_EQ(r.description, prefix == "XX03" ? type.descriptionXX03 : type.description);
            EXPECT_EQ(r.def.settingsSize, type.settings);
            EXPECT_EQ(r.def.runtimeSize, type.runtime);
            EXPECT_EQ(r.def.channelRuntimeSize, type.channel);
            EXPECT_EQ(r.def.helpContext, type.help);
            EXPECT_EQ(plat::BitmapName(r.def.iconBitmap), type.icon);
            // Names of bitmaps are matched without regard to case.
            EXPECT_EQ(Upper(plat::BitmapName(r.def.inputBitmap)), Upper(row.inputBitmap));
        }
    }
}

TEST_F(CardRegistration, OnlyTheQarlBrandHasTheControllerMenu) {
    struct Case {
        const char* prefix;
        std::string tree; // the driver's part of the host's main menu
    } cases[] = {
        {"QarLink", "QAR-LINK-3K\n"
                    "  &Serial Port Configurtion [4991]\n"
                    "  I-3K Controller\n"
                    "    I-3025(I-24025)\n"
                    "      I-3025 (0~15) [2951]\n"
                    "      I-3025(16~31) [2954]\n"
                    "    I-3049(I-24049)\n"
                    "      I-3049(0~15) [2952]\n"
                    "      I-3049(16~31) [2953]\n"
                    "    I-3081(I-24081) [2950]\n"
                    "    I-3039(I-24039) [2955]\n"
                    "    I-3067(I-24067) [2956]\n"
                    "    I-3043(I-24043) [2957]\n"
                    "    I-3019(I-24019) [2958]\n"
                    "    I-24054 [2959]\n"
                    "    I-24036 [2960]\n"
                    "    I-3064 [2961]\n"},
        {"XX03", "placeholder (no popup)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        vnxhost::Reset();
        ASSERT_TRUE(Load(std::string(c.prefix) + "_3K", "3K"));
        const std::string tree = plat::MenuTree(vnxhost::MainMenu());
        EXPECT_NE(tree.find(c.tree), std::string::npos) << tree;
    }
}

} // namespace
