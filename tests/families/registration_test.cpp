// What the four families register under each Brand.
#include "platform/resources.h"
#include "tests/families/family_fixture.h"

namespace {

struct Registered {
    const char* className;
    const char* defaultName;
    const char* description;
    int menuCommand;
    int settingsSize;
    const char* inputBitmap; // "" when the library's resources lack it
    int helpContext;
    const char* icon;
};

struct BrandCase {
    const char* library;
    std::vector<Registered> classes;
};

TEST_F(FamilyTest, EachBrandRegistersItsNamesInTheStartUpOrder) {
    const BrandCase cases[] = {
        {"Plain_5K",
         {{"KR2019_MODULE", "KR2019-00", "KR2019 Voltage Measurement", 2954, 1576, "", 1115,
           "KR2019_ICO"},
          {"KR2054_MODULE", "KR2054-00", "KR2054 Thermocouple", 2955, 1576, "", 1120, "KR2054_ICO"},
          {"KR2007_MODULE", "KR2007-00", "KR2007 Thermocouple", 2992, 1640, "", 1123,
           "KR2007_ICO"}}},
        {"QarLink_5K",
         {{"I5019-I_MODULE", "I5019-I-00", "KR2019 Voltage Measurement", 2954, 1576, "I5019I_IN",
           1115, "KR2019_ICO"},
          {"I5054_I_MODULE", "I5054-I-00", "KR2054 Thermocouple", 2955, 1576, "I5054I_IN", 1120,
           "KR2054_ICO"},
          {"I5054P_I_MODULE", "I5054P-I-00", "KR2054 Thermocouple", 2956, 1576, "I5054P_IN", 1120,
           "KR2054_ICO"},
          {"I5007_I_MODULE", "I5007-I-00", "KR2007 Thermocouple", 2992, 1640, "I5007I_IN", 1123,
           "KR2007_ICO"}}},
        {"XX03_5K",
         {{"S5019-I_MODULE", "S5019-I-00", "S5019-I 8 Analog Input", 2954, 1576, "", 1115,
           "KR2019_ICO"},
          {"S5054_I_MODULE", "S5054-I-00", "S5054-I 8 Analog/Thermo Input", 2955, 1576, "", 1120,
           "KR2054_ICO"},
          {"S5007_I_MODULE", "S5007-I-00", "S5007-I 8 Analog Input", 2992, 1640, "", 1123,
           "KR2007_ICO"}}},
        {"XX04_5K",
         {{"ZELV8_MODULE", "ZEL-V8-00", "KR2019 Voltage Measurement", 2954, 1576, "", 1115,
           "KR2019_ICO"},
          {"ZVTH8_MODULE", "ZELVTH8-00", "KR2054 Thermocouple", 2955, 1576, "", 1120, "KR2054_ICO"},
          {"ZVTH8_MODULE", "ZELVTH8-00", "KR2007 Thermocouple", 2992, 1640, "", 1123,
           "KR2007_ICO"}}},
        {"XX01_5K",
         {{"1019_MODULE", "1019-00", "KR2019 Voltage Measurement", 2954, 1576, "", 1115,
           "KR2019_ICO"},
          {"1054_MODULE", "1054-00", "KR2054 Thermocouple", 2955, 1576, "", 1120, "KR2054_ICO"},
          {"1007_MODULE", "1007-00", "KR2007 Thermocouple", 2992, 1640, "", 1123, "KR2007_ICO"}}},
        {"XX05_5K",
         {{"O2019_MODULE", "O2019-00", "KR2019 Voltage Measurement", 2954, 1576, "", 1115,
           "KR2019_ICO"},
          {"O2054_MODULE", "O2054-00", "KR2054 Thermocouple", 2955, 1576, "", 1120, "KR2054_ICO"},
          {"O2007_MODULE", "O2007-00", "KR2007 Thermocouple", 2992, 1640, "", 1123, "KR2007_ICO"}}},
        {"XX06_5K",
         {{"S3019_MODULE", "S3019-00", "KR2019 Voltage Measurement", 2954, 1576, "", 1115,
           "KR2019_ICO"},
          {"S3054_MODULE", "S3054-00", "KR2054 Thermocouple", 2955, 1576, "", 1120, "KR2054_ICO"},
          {"S3007_MODULE", "S3007-00", "KR2007 Thermocouple", 2992, 1640, "", 1123, "KR2007_ICO"}}},
    };
    for (const BrandCase& c : cases) {
        SCOPED_TRACE(c.library);
        vnxhost::Reset();
        vnxhost::Plugin* plugin = Load(c.library);
        ASSERT_EQ(plugin->classes.size(), c.classes.size());
        for (size_t i = 0; i < c.classes.size(); ++i) {
            const vnxhost::RegisteredClass& r = plugin->classes[i];
            const Registered& e = c.classes[i];
            EXPECT_EQ(r.className, e.className);
            EXPECT_EQ(r.defaultName, e.defaultName);
            EXPECT_EQ(r.description, e.description);
            EXPECT_EQ(r.def.menuCommand, e.menuCommand);
            EXPECT_EQ(r.def.settingsSize, e.settingsSize);
            EXPECT_EQ(r.def.runtimeSize, 56);
            EXPECT_EQ(r.def.channelRuntimeSize, 8);
            EXPECT_EQ(plat::BitmapName(r.def.inputBitmap), e.inputBitmap);
            EXPECT_EQ(plat::BitmapName(r.def.iconBitmap), e.icon);
            EXPECT_EQ(r.def.helpContext, e.helpContext);
            EXPECT_FALSE(r.helpFile.empty());
            for (size_t b = 60; b < 180; ++b)
                ASSERT_EQ(r.bytes[b], 0) << "byte " << b;
            ASSERT_EQ(r.bytes[40], 0);
        }
    }
}

} // namespace
