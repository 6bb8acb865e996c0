// Worksheets of the stand-in host on settings records of every shape the field
// tables take, with the test-only types of tests/support/shapes_classes.h:
// registered in-process, and by the test plug-in for the vnxhost program.
#include "host/hostapi.h"
#include "tests/support/shapes_classes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "vnxhost/state.h"
#include "vnxhost/worksheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace ws = vnxhost::worksheet;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Checks that worksheets save and load settings records whose field tables repeat names, share
// storage between rows, use arrays with index ranges and leave some storage undescribed. SetUp
// registers the shapes test classes through the host's RegisterModuleClass address, under a
// plug-in whose path is "in-process". Create builds modules through CreateModule, Saved turns them
// into text through EntryOf and Format, Loaded runs Parse and then Instantiate, and Sent counts
// messages in the shapes log. EditedModules supplies the two modules that the row-order,
// round-trip and resave tests share, so all three compare the same values.
class WorksheetShapes : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both the host state and the shapes log start empty, because later tests count messages
        // and live modules, and anything left over from an earlier test would change those counts.
        vnxhost::Reset();
        shapes::Clear();
        auto plugin = std::make_unique<vnxhost::Plugin>();
        plugin->path = "in-process";
        vnxhost::HostState& s = vnxhost::State();
        s.plugins.push_back(std::move(plugin));
        // The classes are registered while settingUp points at this plug-in, and it goes back to
        // null as soon as Register returns.
        s.settingUp = s.plugins.back().get();
        // The function is found by name and cast to the HostFunctions type, so the classes are
        // registered through the same entry point that is handed out by name.
        shapes::Register(reinterpret_cast<decltype(HostFunctions::RegisterModuleClass)>(
            vnxhost::HostFunctionAddress("RegisterModuleClass")));
        s.settingUp = nullptr;
    }
    void TearDown() override {
        // The in-process plug-in has no library to unload.
        vnxhost::State().modules.clear();
        vnxhost::State().plugins.clear();
        vnxhost::Reset();
    }

    // Both the returned instance and a nonzero created flag are expected; on failure the test
    // still gets the pointer, which may be null.
    static vnxhost::ModuleInstance* Create(const char* className, const char* name, int inputs,
                                           int outputs) {
        vnxhost::ModuleShape shape{name, "", inputs, outputs};
        LRESULT created = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(className, &created, &shape);
        EXPECT_TRUE(m && created);
        return m;
    }
    // Makes one entry per module in the given order; the resulting text is what the round-trip and
    // resave tests compare.
    static std::string Saved(const std::vector<vnxhost::ModuleInstance*>& modules) {
        ws::Worksheet sheet;
        for (vnxhost::ModuleInstance* m : modules)
            sheet.modules.push_back(ws::EntryOf(*m));
        return ws::Format(sheet);
    }
    // A Parse or Instantiate failure is reported with its error text, and the test then continues
    // with whatever modules Instantiate had put in the vector.
    static std::vector<vnxhost::ModuleInstance*> Loaded(const std::string& text) {
        ws::Worksheet sheet;
        std::vector<vnxhost::ModuleInstance*> modules;
        std::string error;
        EXPECT_TRUE(ws::Parse(text, sheet, &error)) << error;
        EXPECT_TRUE(ws::Instantiate(sheet, modules, &error)) << error;
        return modules;
    }
    // Counts log entries with this message id; for example, the sixty-four-module test expects 65
    // creates.
    static int Sent(UINT message) {
        return static_cast<int>(
            std::count_if(shapes::Log().begin(), shapes::Log().end(),
                          [&](const shapes::Message& m) { return m.message == message; }));
    }
    template <class T> static T& At(vnxhost::ModuleInstance* m, size_t offset) {
        return shapes::At<T>(m->settings.data(), offset);
    }
    // Reads up to the first NUL from offset, so the field must hold a terminator within the
    // record.
    static std::string Text(vnxhost::ModuleInstance* m, size_t offset) {
        return reinterpret_cast<const char*>(m->settings.data() + offset);
    }

    // A module of each type with a value off its default in every kind of row.
    std::vector<vnxhost::ModuleInstance*> EditedModules() {
        // With 24-byte name slots starting at offset 4, offset 4 + 24 * 3 = 76 is Channel_Name[3];
        // its quotes make the formatter escape them.
        vnxhost::ModuleInstance* a = Create(shapes::kArraysClass, "Arrays", 3, 0);
        shapes::PutText(a->settings.data(), 4 + 24 * 3, 24, "Flow \"out\"");
        At<int32_t>(a, 396) = 0; // the first Watchdog_On
        At<int32_t>(a, 400) = 9;
        At<float>(a, 404 + 4 * 3) = 2.75f;
        At<WORD>(a, 468 + 2 * 3) = 7;
        // The largest uint32 and, on the next line, the smallest int16 check that the extremes of
        // each integer type are written unchanged.
        At<uint32_t>(a, 476) = 4294967295u;
        At<int16_t>(a, 480) = -32768;
        // The double 0.1 appears as 0.10000000000000001 in the expected rows, so doubles are
        // printed with every digit needed to read back the same value.
        At<double>(a, 484) = 0.1;
        At<int32_t>(a, 492) = 1; // the second Watchdog_On
        At<int32_t>(a, 496) = 11;
        At<WORD>(a, 500) = 65535;
        // 63 characters fill the 64-byte Unit[3] at 504 + 64 * 3 = 696 and leave exactly one byte
        // for the terminator.
        shapes::PutText(a->settings.data(), 504 + 64 * 3, 64, std::string(63, 'u').c_str());
        At<int32_t>(a, 760 + 4 * 3) = -4; // Range[5]
        // The Tail module's name slot 15, at 4 + 24 * 15 = 364, and its word at 1512 + 4 * 15 lie
        // near the end of its table's storage.
        vnxhost::ModuleInstance* t = Create(shapes::kTailClass, "Tail", 0, 2);
        shapes::PutText(t->settings.data(), 4 + 24 * 15, 24, "Last");
        At<int32_t>(t, 464) = 1; // Watchdog_On, named twice by the table
        At<WORD>(t, 472) = 300;
        shapes::PutText(t->settings.data(), 488, 64, "mA");
        At<int32_t>(t, 1512 + 4 * 15) = 1;
        return {a, t};
    }
};

// Rows appear in table order, arrays are split into indexed names, and a repeated name such as
// Watchdog_On is written each time it occurs with the value at its own offset; Range starts at
// index 2, so its rows are Range[2] to Range[5].
TEST_F(WorksheetShapes, EveryRowIsWrittenInTableOrderWithItsOwnIndices) {
    std::vector<vnxhost::ModuleInstance*> modules = EditedModules();
    const std::string quoted = "\"" + std::string(63, 'u') + "\"";
    const Fields expected = {
        {"Version", "1"},
        {"Channel_Name[0]", "\"CH 0\""},
        {"Channel_Name[1]", "\"CH 1\""},
        {"Channel_Name[2]", "\"CH 2\""},
        {"Channel_Name[3]", "\"Flow \\\"out\\\"\""},
        {"Module_Address", "1"},
        {"Watchdog_On", "0"},
        {"Watchdog_Time", "9"},
        {"Watchdog_Value[0]", "-1.5"},
        {"Watchdog_Value[1]", "-1.5"},
        {"Watchdog_Value[2]", "-1.5"},
        {"Watchdog_Value[3]", "2.75"},
        {"Dummy1[0]", "0"},
        {"Dummy1[1]", "0"},
        {"Dummy1[2]", "0"},
        {"Dummy1[3]", "7"},
        {"Counter", "4294967295"},
        {"Offset", "-32768"},
        {"Mask", "7"},
        {"Sample_Distance", "0.10000000000000001"},
        {"Watchdog_On", "1"},
        {"Watchdog_Time", "11"},
        {"Watchdog_Value", "65535"},
        {"Unit[0]", "\"V\""},
        {"Unit[1]", "\"V\""},
        {"Unit[2]", "\"V\""},
        {"Unit[3]", quoted},
        {"Range[2]", "3"},
        {"Range[3]", "3"},
        {"Range[4]", "3"},
        {"Range[5]", "-4"},
    };
    EXPECT_EQ(ws::EntryOf(*modules[0]).fields, expected);

    const Fields tail = ws::EntryOf(*modules[1]).fields;
    // The 27 rows of the Tail table become 78 fields once the arrays are split into one field per
    // element.
    ASSERT_EQ(tail.size(), 78u) << "27 rows, arrays taken apart";
    // The last three rows reuse names whose storage is shared, so they show 1 set at offset 464,
    // the default 6, and 300 set at offset 472.
    EXPECT_EQ(Fields(tail.end() - 3, tail.end()),
              (Fields{{"Watchdog_On", "1"}, {"Watchdog_Time", "6"}, {"Watchdog_Value", "300"}}))
        << "the repeated rows carry the values of the rows they share storage with";
}

// Settings bytes must match after save and load, and saving the loaded modules must give the same
// text again.
TEST_F(WorksheetShapes, ARoundTripOfEveryShapeLosesNothing) {
    std::vector<vnxhost::ModuleInstance*> created = EditedModules();
    const std::string text = Saved(created);
    std::vector<vnxhost::ModuleInstance*> loaded = Loaded(text);
    ASSERT_EQ(loaded.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(loaded[i]->settings, created[i]->settings) << created[i]->record.name;
    EXPECT_EQ(Saved(loaded), text) << "saved again, the same text";
}

TEST_F(WorksheetShapes, AFieldTheFileDoesNotNameKeepsTheFamilysValueForANewModule) {
    std::vector<vnxhost::ModuleInstance*> loaded = Loaded("module SHAPES_ARRAYS\n"
                                                          "  name \"Partial\"\n"
                                                          "  inputs 2\n"
                                                          "  Channel_Name[1] = \"Flow\"\n"
                                                          "  Watchdog_Time = 9\n"
                                                          "end\n");
    ASSERT_EQ(loaded.size(), 1u);
    vnxhost::ModuleInstance* m = loaded[0];
    std::vector<UINT> messages;
    for (const shapes::Message& sent : shapes::Log())
        if (sent.message != MODMSG_FIELD_TABLE)
            messages.push_back(sent.message);
    // For each loaded module, a scratch module is created for its defaults and deleted before the
    // loaded module gets MODMSG_LOADED.
    EXPECT_EQ(messages, (std::vector<UINT>{MODMSG_CREATE, MODMSG_DELETE, MODMSG_LOADED}))
        << "the defaults come from a new module that goes again before the load";
    // Only the loaded module's record is still live, so the scratch record is gone.
    EXPECT_EQ(shapes::Live(), (std::vector<const ModuleRecord*>{&m->record}));
    EXPECT_EQ(vnxhost::Modules().size(), 1u);

    EXPECT_EQ(Text(m, 4 + 24), "Flow");
    EXPECT_EQ(At<int32_t>(m, 400), 9);
    // Offset 496 is the second Watchdog_Time; no line named it, so it keeps the family default of
    // 6 and not the 9 given for the first.
    EXPECT_EQ(At<int32_t>(m, 496), 6) << "the second Watchdog_Time was not named";
    EXPECT_EQ(At<WORD>(m, 482), 3) << "the default of a module with two inputs";
    // Channel_Name[9] lies beyond the four names the table describes, and it keeps the value the
    // family set.
    EXPECT_EQ(Text(m, 4 + 24 * 9), "CH 9") << "storage the table does not describe";
    // A module made directly with two inputs and the same two edits must match byte for byte.
    vnxhost::ModuleInstance* reference = Create(shapes::kArraysClass, "Partial", 2, 0);
    shapes::PutText(reference->settings.data(), 4 + 24, 24, "Flow");
    At<int32_t>(reference, 400) = 9;
    EXPECT_EQ(m->settings, reference->settings);
}

// SettingsFrom writes into a zeroed buffer, so rows that are not named stay 0 here, unlike with
// Loaded. Two rows at the same offset, as in the Tail table, leave the later line's value.
TEST_F(WorksheetShapes, TheNthLineOfANameFillsTheNthRowOfThatName) {
    struct Case {
        const char* what;
        const FieldDesc* table;
        size_t size;
        Fields fields;
        std::vector<std::pair<size_t, int32_t>> expected; // int fields by offset
    } cases[] = {
        {"rows at two offsets",
         shapes::kArraysTable,
         shapes::kArraysSize,
         {{"Watchdog_On", "0"}, {"Watchdog_On", "1"}, {"Watchdog_Time", "9"}},
         {{396, 0}, {492, 1}, {400, 9}, {496, 0}}},
        {"rows at one offset: the later line wins",
         shapes::kTailTable,
         shapes::kTailSize,
         {{"Watchdog_On", "0"}, {"Watchdog_On", "1"}},
         {{464, 1}}},
        {"the same the other way round",
         shapes::kTailTable,
         shapes::kTailSize,
         {{"Watchdog_On", "1"}, {"Watchdog_On", "0"}},
         {{464, 0}}},
        {"one line fills the shared storage",
         shapes::kTailTable,
         shapes::kTailSize,
         {{"Watchdog_Time", "13"}},
         {{468, 13}}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> settings(c.size, 0);
        std::string error;
        ASSERT_TRUE(ws::SettingsFrom(c.table, c.fields, settings, &error)) << c.what << error;
        for (auto [offset, value] : c.expected)
            EXPECT_EQ(shapes::At<int32_t>(settings.data(), offset), value)
                << c.what << ", offset " << offset;
    }
}

// The refused cases are a name with more lines than the table has rows, an index outside an
// array's range, a 64-character text in a 64-byte field, 1e39 for a float, -1 for an unsigned
// field and 32768 for an int16. Only the start of each error is compared.
TEST_F(WorksheetShapes, TheLoaderRefusesRowsTheTableDoesNotHave) {
    const std::string longName(100000, 'y');
    // An unknown name is shown cut to 40 characters followed by "...".
    const std::string longNameShown = "unknown field " + longName.substr(0, 40) + "...";
    struct Case {
        const FieldDesc* table;
        Fields fields;
        const char* error;
    } cases[] = {
        {shapes::kTailTable,
         {{"Watchdog_On", "1"}, {"Watchdog_On", "1"}, {"Watchdog_On", "1"}},
         "field Watchdog_On: the table has only 2 rows of this name"},
        {shapes::kArraysTable,
         {{"Version", "1"}, {"Version", "2"}},
         "field Version: the table has only 1 row of this name"},
        {shapes::kArraysTable, {{"Channel_Name[4]", "\"x\""}}, "unknown field Channel_Name[4]"},
        {shapes::kArraysTable, {{"Range[1]", "0"}}, "unknown field Range[1]"},
        {shapes::kArraysTable, {{"Range[6]", "0"}}, "unknown field Range[6]"},
        {shapes::kArraysTable, {{longName, "1"}}, longNameShown.c_str()},
        {shapes::kArraysTable,
         {{"Unit[3]", "\"" + std::string(64, 'u') + "\""}},
         "field Unit[3]: "},
        {shapes::kArraysTable, {{"Watchdog_Value[0]", "1e39"}}, "field Watchdog_Value[0]: "},
        {shapes::kArraysTable, {{"Counter", "-1"}}, "field Counter: "},
        {shapes::kArraysTable, {{"Offset", "32768"}}, "field Offset: "},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> settings(shapes::kTailSize, 0);
        std::string error;
        EXPECT_FALSE(ws::SettingsFrom(c.table, c.fields, settings, &error)) << c.error;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // Each of these row names has a malformed index range: reversed, not a number, unclosed, a
    // single dot, empty, or with no start. Each table is refused even with no fields, so the table
    // itself is checked.
    for (const char* name : {"X[3..1]", "X[a..2]", "X[0..3", "X[0.3]", "X[]", "X[..2]"}) {
        const FieldDesc table[] = {{name, "int", 0, 0}, {nullptr, nullptr, 0, 0}};
        std::vector<BYTE> settings(64, 0);
        std::string error;
        EXPECT_FALSE(ws::SettingsFrom(table, {}, settings, &error)) << name;
        EXPECT_NE(error.find("unreadable index range"), std::string::npos) << error;
    }
}

// The module the library has no place for says where it stands, so how
// many the library took.
TEST_F(WorksheetShapes, TheDefaultsTakeNoPlaceOfTheLibrarysSixtyFourModules) {
    ws::Worksheet sheet;
    // Builds kModuleLimit + 1 entries, with names T0 to T64.
    for (int i = 0; i <= shapes::kModuleLimit; ++i) {
        ws::Entry e;
        e.className = shapes::kTailClass;
        e.name = "T" + std::to_string(i);
        e.outputs = 1;
        sheet.modules.push_back(e);
    }
    std::vector<vnxhost::ModuleInstance*> modules;
    std::string error;
    EXPECT_FALSE(ws::Instantiate(sheet, modules, &error));
    EXPECT_EQ(error, "module T64 (module 65 of the worksheet; the 64 before it loaded) refused "
                     "the load");
    EXPECT_EQ(modules.size(), 64u);
    EXPECT_EQ(shapes::Live().size(), 64u);
    // 65 scratch creates and 65 deletes against 64 live modules: the 65th scratch module was made
    // and removed, and only then was the load refused.
    EXPECT_EQ(Sent(MODMSG_CREATE), 65);
    EXPECT_EQ(Sent(MODMSG_DELETE), 65) << "every scratch module went again";
}

// vnxhost resave with the test plug-in: a saved worksheet comes back as it
// was, and one that names a few fields gets the family's values for the rest.
TEST_F(WorksheetShapes, TheProgramResavesEveryShapeAsLoadedInProcess) {
    const std::filesystem::path folder = testsupport::MakeTestFolder("vnx-shapes");
    const std::string partial = "module SHAPES_TAIL\n"
                                "  name \"Partial\"\n"
                                "  outputs 3\n"
                                "  Watchdog_On = 0\n"
                                "  Watchdog_On = 1\n"
                                "  Unit[2] = \"mA\"\n"
                                "end\n";
    const std::string full = Saved(EditedModules());
    const std::string partialResaved = Saved(Loaded(partial));
    // Channel_Mask is not named in the partial text, so its presence shows that the family's
    // defaults filled it in.
    ASSERT_NE(partialResaved.find("  Channel_Mask = 7\n"), std::string::npos) << partialResaved;
    struct Case {
        const std::string& input;
        const std::string& output;
    } cases[] = {{full, full}, {partial, partialResaved}};
    for (const Case& c : cases) {
        testsupport::WriteFile(folder / "sheet.vws", c.input);
        // Runs the vnxhost program with the test plug-in and this folder as its host folder; the
        // resaved text must equal what the in-process path produced.
        const std::string command = std::string(VNXHOST_PROGRAM) + " --host-dir " +
                                    folder.string() + " resave " + SHAPES_PLUGIN + " " +
                                    (folder / "sheet.vws").string() + " --output " +
                                    (folder / "out.vws").string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(testsupport::ReadFile(folder / "out.vws"), c.output);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
