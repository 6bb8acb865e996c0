// What the builds register under every Brand: the rules every registration
// keeps, each build's list in its documented order (the host learns the types
// in the list's order), and a few exact rows.
#include "platform/resources.h"
#include "tests/families/family_fixture.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The documented start-up order of each build's registrations.
const std::vector<std::string> kOrder5K = {
    "Kr2038",   "Kr2038i", "Kr2072",  "Kr2072p", "Kr2046",  "Kr2091",  "Kr2027",  "Kr2063",
    "Kr2019",   "Kr2085",  "Kr2054",  "Kr2054p", "Kr2007",  "Kr2083",  "Kr2036",  "Kr2061",
    "Kr2061di", "Kr2098",  "Kr2049i", "Kr2076o", "Kr2031o", "Kr2058i", "Kr2058o", "Kr2094i",
    "Kr2094o",  "Kr2067",  "Kr2022",  "Kr2089",  "Kr2045i", "Kr2045o", "Kr2071",  "Kr2096",
    "Kr2052i",  "Kr2052o", "Kr2069i", "Kr2069o", "Kr2028",  "Kr2028i", "Kr2016",  "Kr2057"};
// The 3K build's documented order, checked the same way as the 5K one: its list must be this order
// with any absent families dropped.
const std::vector<std::string> kOrder3K = {"Kr2981o", "Kr2925",  "Kr2949o", "Kr2949o1",
                                           "Kr2925i", "Kr2939o", "Kr2967",  "Kr2943o",
                                           "Kr2919",  "Kr2954",  "Kr2936",  "Kr2964"};
// The 24K build's documented order; a family the 24K list holds but this order lacks makes the
// order test fail.
const std::vector<std::string> kOrder24K = {
    "Kr2634o", "Kr2613",  "Kr2667", "Kr2674",  "Kr2639",  "Kr2681", "Kr2669",  "Kr2643",
    "Kr2645o", "Kr2645i", "Kr2622", "Kr2689i", "Kr2689o", "Kr2696", "Kr2628i", "Kr2628o"};

// Each build's list as its families file holds it.
#define VNX_FAMILY(Prefix) #Prefix,
// VNX_FAMILY(Prefix) expands to the prefix as a string literal followed by a comma, so each
// VNX_FAMILY line of the included file becomes one element, in file order; the macro is undefined
// once the three lists are built.
const std::vector<std::string> kList5K = {
#include "builds/families_5k.inc"
};
const std::vector<std::string> kList3K = {
#include "builds/families_3k.inc"
};
const std::vector<std::string> kList24K = {
#include "builds/families_24k.inc"
};
#undef VNX_FAMILY

// Class names that two types of one build share under a Brand, as documented.
const std::set<std::pair<std::string, std::string>> kSharedClassNames = {
    {"XX04", "ZVTH8_MODULE"},  // kr2054 and kr2007
    {"XX04", "ZELDO7_MODULE"}, // kr2094o and kr2045o; kr2981o and kr2943o
    {"XX04", "ZELV8_MODULE"},  // kr2919 and kr2964
    {"XX04", "ZELDI8_MODULE"}, // kr2667 and kr2696
    {"XX04", "ZELV8_MODULE"},  // kr2919 and kr2964
    {"XX03", "S5058_O_MODULE"} // the 24K five-line output families
};

// Ties a build's name, used as the library suffix and as the build argument of Load, to its
// documented order and its families-file list; the references bind to the namespace-scope vectors
// above, which live for the whole run.
struct Build {
    const char* name;
    const std::vector<std::string>& order;
    const std::vector<std::string>& list;
};
// Every build test walks these three, so each check runs once per build, and the rules test once
// per build and Brand prefix.
const Build kBuilds[] = {
    {"5K", kOrder5K, kList5K}, {"3K", kOrder3K, kList3K}, {"24K", kOrder24K, kList24K}};
// Library names are a prefix, an underscore and a build name, e.g. "XX04" and "5K" give "XX04_5K";
// the rules test loads all 7 × 3 = 21 of them.
const char* kBrandPrefixes[] = {"Plain", "XX01", "XX04", "XX03", "XX05", "XX06", "QarLink"};

// The menu commands of the 5K digital types, whose libraries carry the input
// pictures of the QARL Brand only, as the 3K and 24K libraries do for all their types.
const std::set<int> kDigital5KMenuCommands = {2978, 2979, 2980, 2976, 2977, 2958, 2959,
                                              2960, 2972, 2973, 2996, 2997, 2974, 2975,
                                              2961, 2962, 2963, 2964, 2971, 2990, 2981};
// Whether a registration must carry an input picture: under QarLink always; otherwise only in the
// 5K build, and there only for types whose menu command is outside kDigital5KMenuCommands. E.g.
// Plain_5K with menu command 2992 expects one, with 2978 none; Plain_3K expects none for any type.
bool InputPictureExpected(const Build& build, const char* prefix,
                          const vnxhost::RegisteredClass& r) {
    if (std::string(prefix) == "QarLink")
        return true;
    return std::string(build.name) == "5K" && !kDigital5KMenuCommands.contains(r.def.menuCommand);
}

// Keeps the documented families the list contains, in documented order, and demands the list equal
// that. A family listed twice, listed out of order or missing from the documented order makes the
// two differ; a documented family the build leaves out is allowed.
TEST(RegistrationList, EachBuildListsItsFamiliesInTheDocumentedOrder) {
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.name);
        std::vector<std::string> documented;
        for (const std::string& family : build.order)
            if (std::ranges::find(build.list, family) != build.list.end())
                documented.push_back(family);
        EXPECT_EQ(build.list, documented) << "every family once, in the documented order";
    }
}

TEST_F(FamilyTest, EveryRegistrationKeepsTheRulesOfTheHost) {
    for (const Build& build : kBuilds)
        for (const char* prefix : kBrandPrefixes) {
            const std::string library = std::string(prefix) + "_" + build.name;
            SCOPED_TRACE(library);
            // Each library is loaded into a freshly reset host, so classes registered by the
            // previous library are not counted again.
            vnxhost::Reset();
            vnxhost::Plugin* plugin = Load(library, build.name);
            ASSERT_TRUE(plugin);
            // A library may register fewer classes than its build lists families, never more.
            EXPECT_LE(plugin->classes.size(), build.list.size());
            // Counts each class name so that repeats can be checked against kSharedClassNames
            // after the loop.
            std::map<std::string, int> classNames;
            std::set<int> menuCommands;
            for (const vnxhost::RegisteredClass& r : plugin->classes) {
                SCOPED_TRACE(r.className);
                ++classNames[r.className];
                // set::insert reports false for a value already present, so any menu command seen
                // twice within one library fails here.
                EXPECT_TRUE(menuCommands.insert(r.def.menuCommand).second) << "menu command once";
                EXPECT_FALSE(r.defaultName.empty());
                EXPECT_LE(r.defaultName.size(), 12u);
                EXPECT_FALSE(r.description.empty());
                EXPECT_LE(r.description.size(), 40u);
                EXPECT_FALSE(r.helpFile.empty());
                EXPECT_GT(r.def.helpContext, 0);
                EXPECT_NE(r.def.iconBitmap, nullptr) << "the icon is in the resources";
                // Presence of the input bitmap must match InputPictureExpected exactly: a picture
                // where none is expected fails as much as a missing one.
                EXPECT_EQ(r.def.inputBitmap != nullptr, InputPictureExpected(build, prefix, r))
                    << "the Brand's input picture where the resources have it";
                EXPECT_GE(r.def.runtimeSize, 56);
                EXPECT_TRUE(r.def.moduleProc && r.def.processModule);
                // bytes is the raw registration record: byte 40 and every byte from offset 60 to
                // its end must be zero.
                EXPECT_EQ(r.bytes[40], 0);
                EXPECT_TRUE(std::all_of(r.bytes.begin() + 60, r.bytes.end(),
                                        [](BYTE b) { return b == 0; }));
            }
            // A class name may repeat only if the pair of this prefix and that name is listed in
            // kSharedClassNames; a name registered once needs no entry.
            for (const auto& [name, count] : classNames) {
                if (count > 1) {
                    EXPECT_TRUE(kSharedClassNames.contains({prefix, name}))
                        << name << " registered " << count << " times";
                }
            }
        }
}

// Spot-checks single registrations in full, each row naming its library, the class to look up and
// the values that class must register.
TEST_F(FamilyTest, SomeRowsExactly) {
    struct Row {
        const char* library;
        const char* className;
        const char* defaultName;
        const char* description;
        int menuCommand;
        int settingsSize;
        int helpContext;
        const char* icon;
        const char* inputBitmap;
    };
    const Row rows[] = {
        {"QarLink_5K", "I5019-I_MODULE", "I5019-I-00", "KR2019 Voltage Measurement", 2954, 1576,
         1115, "KR2019_ICO", "I5019I_IN"},
        {"XX03_5K", "S5054_I_MODULE", "S5054-I-00", "S5054-I 8 Analog/Thermo Input", 2955, 1576,
         1120, "KR2054_ICO", "S5054I_IN"},
        {"Plain_5K", "KR2007_MODULE", "KR2007-00", "KR2007 Thermocouple", 2992, 1640, 1123,
         "KR2007_ICO", "KR2007_IN"},
        {"QarLink_5K", "5049-I-00", "I5049-I-00", "KR2049 Digital-Inputs", 2978, 1576, 1200,
         "KR2049I_ICO", "I5049I_IN"},
        {"XX03_5K", "5058I_MODULE", "5058-I-00", "S5058-I 4 Digital Inputs", 2976, 1576, 1195,
         "KR2058I_ICO", ""},
        {"XX01_5K", "1061I_MODULE", "1061-Inp00", "KR2061 Digitsl Input", 2969, 1576, 1155,
         "KR2061I_ICO", "A1061I_IN"},
        {"Plain_5K", "KR2096_MODULE", "KR2096-00", "KR2096 Multi-Port Digital I/O", 2975, 1600,
         1140, "KR2096_ICO", ""},
        {"XX05_5K", "O2096_MODULE", "O2096-00", "KR2096 Multi-Port Digital I/O", 2975, 1600, 1140,
         "KR2096_ICO", ""},
        {"XX03_5K", "S5085_MODULE", "S5085-00", "KR2085 DMS Measurement", 2987, 1624, 1140,
         "KR2085_ICO", "S5085"},
        {"QarLink_5K", "I5085_MODULE", "I5085-00", "KR2085 DMS Measurement", 2987, 1624, 1140,
         "KR2085_ICO", "I5085"},
        {"Plain_3K", "KR2919_MODULE", "KR2919-00", "KR2919 Voltage Measurement", 2958, 1584, 1140,
         "KR2919_ICO", ""},
        {"QarLink_3K", "I24054_I_MODULE", "I24054-I-00", "KR2954 Thermocouple", 2959, 1584, 1141,
         "KR2054_ICO", "I5954I_IN"},
        {"XX03_3K", "S5964-I_MODULE", "S5964-I-00", "S5964-I 8 Analog Input", 2961, 1584, 1142,
         "KR2964_ICO", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.className);
        vnxhost::Reset();
        const std::string library = row.library;
        // The build is the text after the first underscore: for "XX03_5K" find('_') gives 4 and
        // substr(5) gives "5K".
        Load(library, library.substr(library.find('_') + 1).c_str());
        const vnxhost::RegisteredClass* r = vnxhost::FindClass(row.className);
        // ASSERT_TRUE returns from the whole test, so a class not found also skips the rows after
        // it.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->defaultName, row.defaultName);
        EXPECT_EQ(r->description, row.description);
        EXPECT_EQ(r->def.menuCommand, row.menuCommand);
        EXPECT_EQ(r->def.settingsSize, row.settingsSize);
        EXPECT_EQ(r->def.helpContext, row.helpContext);
        // Bitmaps are compared by resource name; rows with "" expect the registration to have no
        // such bitmap.
        EXPECT_EQ(plat::BitmapName(r->def.iconBitmap), row.icon);
        EXPECT_EQ(plat::BitmapName(r->def.inputBitmap), row.inputBitmap);
    }
}

// The types that place one hardware module as several worksheet modules,
// with the sizes of their three records.
TEST_F(FamilyTest, TheMasterSlaveTypesRegisterTheirRecordSizes) {
    // Sizes of the settings, runtime and per-channel runtime records that the host allocates for
    // each of these types.
    struct Row {
        const char* library;
        const char* className;
        int settings, runtime, channelRuntime;
    };
    const Row rows[] = {
        {"QarLink_5K", "I5027_MODULE", 1616, 272, 8},
        {"XX03_5K", "S5085_MODULE", 1624, 280, 12},
        {"QarLink_5K", "I5085_MODULE", 1624, 280, 12},
        {"Plain_5K", "KR2096_MODULE", 1600, 96, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.className);
        vnxhost::Reset();
        // Loaded with the library name alone; an assertion failure here ends the test before the
        // rows after it.
        ASSERT_TRUE(Load(row.library));
        const vnxhost::RegisteredClass* r = vnxhost::FindClass(row.className);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->def.settingsSize, row.settings);
        EXPECT_EQ(r->def.runtimeSize, row.runtime);
        EXPECT_EQ(r->def.channelRuntimeSize, row.channelRuntime);
    }
}

// The output types of the 5K build, by their menu commands.
const std::set<int> kOutputMenuCommands = {2979, 2980, 2977, 2959, 2997,
                                           2974, 2962, 2964, 2971, 2981};

// Loads each Brand's 5K library and collects, in registration order, the class names of the types
// whose menu command is in kOutputMenuCommands. XX04 expects ZELDO7_MODULE twice because two
// output types register under that one name.
TEST_F(FamilyTest, TheOutputTypesOfEachBrandInTheirOrder) {
    const std::map<std::string, std::vector<std::string>> expected = {
        {"QarLink",
         {"I5076-O-00", "I5031_O_MODULE", "I5058_O_MODULE", "I5094_O_MODULE", "I5045_O_MODULE",
          "I5052O_MODULE", "I5069O_MODULE", "5028_MODULE", "I5016O_MODULE"}},
        {"Plain",
         {"KR2094O_MODULE", "KR2045O_MODULE", "KR2071_MODULE", "KR2052O_MODULE", "KR2028_MODULE"}},
        {"XX01", {"1094O_MODULE", "1045O_MODULE", "1052O_MODULE"}},
        {"XX04", {"ZELDO7_MODULE", "ZELDO7_MODULE"}},
        {"XX03",
         {"S5076_O_MODULE", "S5031_O_MODULE", "S5058_O_MODULE", "S5094_O_MODULE", "S5045_O_MODULE",
          "S5052O_MODULE", "S5016O_MODULE"}},
        {"XX05", {"O2094_MODULE", "O2045_MODULE", "O2071_MODULE", "O2052O_MODULE"}},
        {"XX06", {"S3094_MODULE", "S3045_MODULE", "S3052O_MODULE", "S3016_MODULE"}},
    };
    for (const auto& [prefix, classes] : expected) {
        SCOPED_TRACE(prefix);
        vnxhost::Reset();
        vnxhost::Plugin* plugin = Load(prefix + "_5K");
        ASSERT_TRUE(plugin);
        std::vector<std::string> outputs;
        for (const vnxhost::RegisteredClass& r : plugin->classes)
            if (kOutputMenuCommands.contains(r.def.menuCommand))
                outputs.push_back(r.className);
        // Comparing whole vectors checks both which output types each Brand registers and the
        // order the host learns them in.
        EXPECT_EQ(outputs, classes);
    }
}

// Rows are looked up by menu command, not class name, because under XX04 two types share
// ZELDO7_MODULE and a name lookup could not tell them apart.
TEST_F(FamilyTest, SomeOutputRowsExactly) {
    struct Row {
        const char* library;
        int menuCommand; // the type, where two share a class name
        const char* className;
        const char* defaultName;
        const char* description;
        int runtimeSize;
        int helpContext;
        const char* icon;
        const char* inputBitmap; // "" for none
    };
    const Row rows[] = {
        {"QarLink_5K", 2979, "I5076-O-00", "I5076-O-00", "KR2076 Digital-Outputs", 56, 1205,
         "KR2076O_ICO", "I5076O_IN"},
        {"QarLink_5K", 2964, "I5069O_MODULE", "I5069O-00", "i5069-O 5 Relay Output", 64, 1230,
         "KR2069O_ICO", "I5069O_IN"},
        {"XX03_5K", 2962, "S5052O_MODULE", "S5052O-00", "S5052-O 4 Relay Output", 64, 1140,
         "KR2052O_ICO", ""},
        {"Plain_5K", 2974, "KR2071_MODULE", "KR2071-00", "KR2071 15 Digital Output", 56, 1140,
         "KR2071_ICO", ""},
        {"XX04_5K", 2997, "ZELDO7_MODULE", "ZEL-DO7-00", "KR2045O 8 Digital Output", 56, 1137,
         "KR2045O_ICO", ""},
        {"XX06_5K", 2981, "S3016_MODULE", "S3016-00", "KR2016 Digital Outputs", 56, 1215,
         "KR2016O_ICO", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.library) + " " + row.className);
        vnxhost::Reset();
        vnxhost::Plugin* plugin = Load(row.library);
        ASSERT_TRUE(plugin);
        // Takes the first class with the row's menu command; the rules test has already required
        // menu commands to be unique within a library.
        auto r = std::ranges::find_if(plugin->classes, [&](const vnxhost::RegisteredClass& c) {
            return c.def.menuCommand == row.menuCommand;
        });
        ASSERT_NE(r, plugin->classes.end());
        EXPECT_EQ(r->className, row.className);
        EXPECT_EQ(r->defaultName, row.defaultName);
        EXPECT_EQ(r->description, row.description);
        // Settings size 1576 and per-channel runtime size 4 hold for every row here; only the
        // runtime size differs, 56 or 64 bytes.
        EXPECT_EQ(r->def.settingsSize, 1576);
        EXPECT_EQ(r->def.runtimeSize, row.runtimeSize);
        EXPECT_EQ(r->def.channelRuntimeSize, 4);
        EXPECT_EQ(r->def.helpContext, row.helpContext);
        EXPECT_EQ(plat::BitmapName(r->def.iconBitmap), row.icon);
        EXPECT_EQ(plat::BitmapName(r->def.inputBitmap), row.inputBitmap);
    }
}

// The digital input types of the 5K build: by menu command, their help and
// icon under every Brand, and under each Brand the class names in the order
// the host learns them.
TEST_F(FamilyTest, DigitalInputTypesRegisterInOrderUnderEachBrand) {
    struct Type {
        int helpContext;
        const char* icon;
    };
    // Maps each digital input menu command to the help context and icon it must register under
    // every Brand that has the type.
    const std::map<int, Type> types = {
        {2995, {1090, "KR2038I_ICO"}}, {2969, {1155, "KR2061I_ICO"}}, {2978, {1200, "KR2049I_ICO"}},
        {2976, {1195, "KR2058I_ICO"}}, {2958, {1130, "KR2094I_ICO"}}, {2960, {1135, "KR2067_ICO"}},
        {2972, {1160, "KR2022_ICO"}},  {2973, {1165, "KR2089_ICO"}},  {2996, {1137, "KR2045I_ICO"}},
        {2961, {1140, "KR2052I_ICO"}}, {2963, {1230, "KR2069I_ICO"}}, {2990, {1180, "KR2028I_ICO"}},
    };
    // Per Brand, the expected class names in registration order; a Brand lacking a type simply has
    // fewer entries, e.g. XX04 has only one.
    const std::map<std::string, std::vector<std::string>> classes = {
        {"QarLink",
         {"I5038R_MODULE", "5049-I-00", "I5058I_MODULE", "I5094I_MODULE", "I5067I_MODULE",
          "I5022_I_MODULE", "I5045I_MODULE", "I5052I_MODULE", "I5069I_MODULE", "I5028I_MODULE"}},
        {"Plain",
         {"KR2038R_MODULE", "KR2061I_MODULE", "KR2094I_MODULE", "KR2067_MODULE", "KR2022_MODULE",
          "KR2089_MODULE", "KR2045I_MODULE", "KR2052I_MODULE"}},
        {"XX01",
         {"1038R_MODULE", "1061I_MODULE", "1094I_MODULE", "1067_MODULE", "1022_MODULE",
          "1045I_MODULE"}},
        {"XX04", {"ZELDI8_MODULE"}},
        {"XX03",
         {"5038R_MODULE", "5049I_MODULE", "5058I_MODULE", "5094I_MODULE", "S5067I_MODULE",
          "5022_I_MODULE", "5045I_MODULE", "5052I_MODULE"}},
        {"XX05",
         {"O2038R_MODULE", "O2094I_MODULE", "O2067_MODULE", "O2022_MODULE", "O2089_MODULE",
          "O2045I_MODULE", "O2052I_MODULE"}},
        {"XX06",
         {"S2038R_MODULE", "3061I_MODULE", "3049I_MODULE", "S2094I_MODULE", "S3067_MODULE",
          "3022_MODULE", "S2045I_MODULE", "S3052I_MODULE"}},
    };
    for (const auto& [prefix, expected] : classes) {
        SCOPED_TRACE(prefix);
        vnxhost::Reset();
        vnxhost::Plugin* plugin = Load(prefix + "_5K");
        ASSERT_TRUE(plugin);
        std::vector<std::string> registered;
        for (const vnxhost::RegisteredClass& r : plugin->classes) {
            // Registrations of any other type are skipped, so the order check and the per-type
            // checks see only the digital input types.
            const auto type = types.find(r.def.menuCommand);
            if (type == types.end())
                continue;
            SCOPED_TRACE(r.className);
            registered.push_back(r.className);
            EXPECT_EQ(r.def.helpContext, type->second.helpContext);
            EXPECT_EQ(plat::BitmapName(r.def.iconBitmap), type->second.icon);
            EXPECT_EQ(r.def.settingsSize, 1576);
            // Only menu command 2969 has a 64-byte runtime record; every other digital input type
            // has 56 bytes.
            EXPECT_EQ(r.def.runtimeSize, r.def.menuCommand == 2969 ? 64 : 56);
            EXPECT_EQ(r.def.channelRuntimeSize, 4);
        }
        // Vector equality checks both which digital input types the Brand registers and their
        // order.
        EXPECT_EQ(registered, expected);
    }
}

} // namespace
