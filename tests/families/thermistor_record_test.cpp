// kr2038's record in the stand-in host: the alarm outputs and the scale
// through a worksheet, their defaults where a record lacks them, and the
// units the host reads by the selected scale.
#include "tests/families/family_fixture.h"
#include "vnxhost/worksheet.h"

#include <cstring>

namespace ws = vnxhost::worksheet;

namespace {

constexpr size_t kAlarmOutput = 584, kUnit = 1000, kUnitSelector = 2088;
const char* const kCelsius = "\xB0"
                             "C";
const char* const kFahrenheit = "\xB0"
                                "F";

class ThermistorRecord : public FamilyTest {
  protected:
    void SetUp() override {
        FamilyTest::SetUp();
        Load();
    }
    static std::vector<vnxhost::ModuleInstance*> ThroughWorksheet(const std::string& text) {
        ws::Worksheet sheet;
        std::string error;
        EXPECT_TRUE(ws::Parse(text, sheet, &error)) << error;
        std::vector<vnxhost::ModuleInstance*> loaded;
        EXPECT_TRUE(ws::Instantiate(sheet, loaded, &error)) << error;
        return loaded;
    }
};

TEST_F(ThermistorRecord, AlarmOutputsAndScaleComeBackFromAWorksheet) {
    vnxhost::ModuleInstance* m = Create("I5038_I_MODULE", 3);
    EXPECT_EQ(At<int32_t>(m, kUnitSelector), 0) << "shows Unit[0], the Celsius scale";
    EXPECT_EQ(At<int32_t>(m, kAlarmOutput + 4 * 7), 0);
    At<int32_t>(m, kAlarmOutput + 4 * 1) = 5;
    At<int32_t>(m, kUnitSelector) = 2;
    ws::Worksheet sheet;
    sheet.modules.push_back(ws::EntryOf(*m));
    const std::string text = ws::Format(sheet);
    EXPECT_NE(text.find("Alarm_Output[1] = 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Unit_Selector = 2\n"), std::string::npos) << text;

    auto loaded = ThroughWorksheet(text);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->settings, m->settings);
}

TEST_F(ThermistorRecord, AWorksheetWithoutThemLoadsTheDefaults) {
    auto loaded = ThroughWorksheet(
        "module I5038_I_MODULE\n name \"Temps\"\n outputs 2\n Alarm_On[1] = 1\nend\n");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(At<int32_t>(loaded[0], kUnitSelector), 0);
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ(At<int32_t>(loaded[0], kAlarmOutput + 4 * ch), 0) << ch;
}

// A record whose host left those fields as it found them (older worksheets
// did not store them) gets the defaults at load instead of what the memory held.
TEST_F(ThermistorRecord, ValuesNoListOffersAreReplacedAtLoad) {
    std::vector<BYTE> settings = vnxhost::NewModuleSettings("I5038_I_MODULE");
    auto at = [&](size_t offset) -> int32_t& {
        return *reinterpret_cast<int32_t*>(settings.data() + offset);
    };
    at(kAlarmOutput) = 4;           // kept
    at(kAlarmOutput + 4) = 6;       // none of "0" to "5"
    at(kAlarmOutput + 8) = -1;      // none either
    at(kUnitSelector) = 0x7F7F7F7F; // garbage
    LRESULT answer = 0;
    vnxhost::ModuleInstance* m = vnxhost::LoadModule("I5038_I_MODULE", settings, &answer);
    ASSERT_TRUE(m);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(At<int32_t>(m, kAlarmOutput), 4);
    EXPECT_EQ(At<int32_t>(m, kAlarmOutput + 4), 0);
    EXPECT_EQ(At<int32_t>(m, kAlarmOutput + 8), 0);
    EXPECT_EQ(At<int32_t>(m, kUnitSelector), 0);

    settings = vnxhost::NewModuleSettings("I5038_I_MODULE");
    at(kUnitSelector) = 2;
    m = vnxhost::LoadModule("I5038_I_MODULE", settings, &answer);
    EXPECT_EQ(At<int32_t>(m, kUnitSelector), 2) << "a scale the list sets is kept";
}

// The host reads the unit the dialog shows: the selected entry for every
// channel. A names export hands out each channel's own entry.
TEST_F(ThermistorRecord, TheUnitsTheHostReadsFollowTheSelectedScale) {
    vnxhost::ModuleInstance* m = Create("I5038_I_MODULE", 2);
    std::strcpy(reinterpret_cast<char*>(m->settings.data() + kUnit + 2 * 64), kFahrenheit);
    struct Case {
        int selector;
        const char* unit;
    } cases[] = {{0, kCelsius}, {1, kFahrenheit}, {2, kFahrenheit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        At<int32_t>(m, kUnitSelector) = c.selector;
        for (WPARAM channel : {0u, 1u, 7u, 15u})
            EXPECT_STREQ(
                reinterpret_cast<const char*>(vnxhost::SendModuleMessage(m, MODMSG_UNIT, channel)),
                c.unit);
        NamesTransfer names{};
        ModuleRecord carrier{};
        carrier.settings = &names;
        ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_EXPORT_NAMES, 0,
                                             reinterpret_cast<LPARAM>(&carrier)),
                  1);
        EXPECT_STREQ(names.units[0], kCelsius);
        EXPECT_STREQ(names.units[1], kFahrenheit);
        EXPECT_STREQ(names.units[2], kFahrenheit);
        EXPECT_STREQ(names.units[3], "");
        EXPECT_STREQ(names.names[9], "Vin 9");
    }
}

// Names from a module on one scale go to a module that shows another entry:
// the receiving module keeps its choice and its alarm outputs, and the host
// reads the unit of its own choice.
TEST_F(ThermistorRecord, AnImportKeepsTheScaleAndTheAlarmOutputs) {
    vnxhost::ModuleInstance* from = Create("I5038_I_MODULE", 2);
    At<int32_t>(from, kUnitSelector) = 2;
    vnxhost::ModuleInstance* to = Create("I5038_I_MODULE", 2);
    At<int32_t>(to, kUnitSelector) = 1;
    At<int32_t>(to, kAlarmOutput + 4 * 1) = 3;
    At<int32_t>(to, kAlarmOutput + 4 * 7) = 5;
    NamesTransfer names{};
    ModuleRecord carrier{};
    carrier.settings = &names;
    ASSERT_EQ(vnxhost::SendModuleMessage(from, MODMSG_EXPORT_NAMES, 0,
                                         reinterpret_cast<LPARAM>(&carrier)),
              1);
    ASSERT_EQ(
        vnxhost::SendModuleMessage(to, MODMSG_IMPORT_NAMES, 0, reinterpret_cast<LPARAM>(&carrier)),
        1);
    EXPECT_EQ(At<int32_t>(to, kUnitSelector), 1);
    EXPECT_EQ(At<int32_t>(to, kAlarmOutput + 4 * 1), 3);
    EXPECT_EQ(At<int32_t>(to, kAlarmOutput + 4 * 7), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(vnxhost::SendModuleMessage(to, MODMSG_UNIT, 0)),
                 kFahrenheit);
    EXPECT_STREQ(reinterpret_cast<const char*>(vnxhost::SendModuleMessage(to, MODMSG_UNIT, 5)),
                 kFahrenheit);
}

TEST_F(ThermistorRecord, AnImportTakesTheNamesAndOnlyTheFirstTwoUnits) {
    vnxhost::ModuleInstance* m = Create("I5038_I_MODULE", 2);
    NamesTransfer names{};
    names.valid = names.namesPresent = names.unitsPresent = 1;
    for (int i = 0; i < 16; ++i) {
        std::snprintf(names.names[i], sizeof names.names[i], "T%d", i);
        std::snprintf(names.units[i], sizeof names.units[i], "u%d", i);
    }
    ModuleRecord carrier{};
    carrier.settings = &names;
    vnxhost::SendModuleMessage(m, MODMSG_IMPORT_NAMES, 0, reinterpret_cast<LPARAM>(&carrier));
    EXPECT_EQ(Text(m, 4 + 15 * 24), "T15");
    EXPECT_EQ(Text(m, kUnit), "u0");
    EXPECT_EQ(Text(m, kUnit + 64), "u1");
    EXPECT_EQ(Text(m, kUnit + 2 * 64), "") << "left as create left it";
}

} // namespace
