/*
 * Tests the resource compiler, which checks dialog, frame, string, bitmap and menu sources and
 * returns one output per source, and tests the command-line program the build runs. A dialog takes
 * a frame with a FRAME line. The frame's controls before and after its OWN line surround the
 * dialog's own controls, and conditional frame lines follow the parts and channel count the dialog
 * names. Control ids may be names from a table read from a header. Errors read "file:line", and a
 * duplicate names both places and leaves no outputs. Compiled dialogs are checked by parsing them
 * back with ParseDialogTemplates.
 */
#include "platform/dialog_template.h"
#include "platform/rc/resource_compiler.h"
#include "resources/frame_ids.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using plat::rc::Source;

// Sources named like their paths.
std::vector<Source> sources(std::initializer_list<std::pair<const char*, const char*>> files) {
    // Both name fields get the path string, which the error messages below show as the location.
    std::vector<Source> out;
    for (const auto& [name, content] : files)
        out.push_back({name, name, content});
    return out;
}

// Only the two names kFrame uses; IDC_CHBAR_FIRST+1 resolves to 23003.
const plat::rc::IdTable kIds = {{"IDC_MODULE_NAME", 23018}, {"IDC_CHBAR_FIRST", 23002}};

constexpr const char* kFrame = "# the frame\n"
                               "FRAME F\n"
                               "CAPTION \"Frame\"\n"
                               "FONT 8 700 \"Face\"\n"
                               "CONTROL IDC_MODULE_NAME EDIT \"\" 0 0 1 1 WS_TABSTOP\n"
                               "CONTROL IDC_CHBAR_FIRST+1 ZOZ:CONTROLKANAL \"\" 0 0 1 1\n"
                               "OWN\n"
                               "CONTROL 1 BUTTON \"Ok\" 0 0 1 1\n"
                               "END\n";

// Joins all errors one per line, for failure messages.
std::string errorsOf(const plat::rc::Result& result) {
    std::string all;
    for (const std::string& e : result.errors)
        all += e + "\n";
    return all;
}

TEST(ResourceCompiler, RefusesAnIdDefinedTwiceAndNamesBothPlaces) {
    const struct {
        const char* what;
        std::vector<Source> files;
        const char* error;
    } cases[] = {
        {"string id within a file",
         sources({{"common/a.str", "1000\tone\n# note\n1000\tthe same\n"}}),
         "common/a.str:3: string id 1000 is defined twice; first at common/a.str:1"},
        {"string id of a common file in a build's file of another name",
         sources({{"common/family.str", "1190\tThe setting %s of this module is out of range.\n"},
                  {"3k/digital.str", "# outputs\n1190\tKR2949 Digital-Outputs\n"}}),
         "3k/digital.str:2: string id 1190 is defined twice; first at common/family.str:1"},
        {"dialog name",
         sources({{"a.dlg", "DIALOG DLG_X 0 0 1 1\nEND\n"},
                  {"dialogs/b.dlg", "\nDIALOG DLG_X 0 0 2 2\nEND\n"}}),
         "dialogs/b.dlg:2: dialog DLG_X is defined twice; first at a.dlg:1"},
        {"frame name", sources({{"a.dlg", kFrame}, {"b.dlg", kFrame}}),
         "b.dlg:2: frame F is defined twice; first at a.dlg:2"},
        {"bitmap name, without regard to case",
         sources({{"a.bitmaps", "KR2019_ICO\n"}, {"b.bitmaps", "# icons\n  kr2019_ico 16 16\n"}}),
         "b.bitmaps:2: bitmap kr2019_ico is defined twice; first at a.bitmaps:1"},
        {"menu name, without regard to case",
         sources({{"DRV.menu", "item 1 One\n"}, {"menus/drv.menu", "item 2 Two\n"}}),
         "menus/drv.menu:1: menu drv is defined twice; first at DRV.menu:1"},
        {"control id of the frame among the dialog's own",
         sources({{"frame.dlg", kFrame},
                  {"d.dlg", "DIALOG D 0 0 1 1\nFRAME F\nCONTROL 23018 EDIT \"\" 0 0 1 1\nEND\n"}}),
         "d.dlg:3: control id 23018 is in dialog D twice; first at frame.dlg:5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::rc::Result result = plat::rc::Compile(c.files, kIds);
        ASSERT_EQ(result.errors.size(), 1u) << errorsOf(result);
        EXPECT_EQ(result.errors[0], c.error);
        EXPECT_TRUE(result.files.empty()) << "nothing to compile in";
    }
}

TEST(ResourceCompiler, ReportsMistakesInTheSourcesWhereTheyAre) {
    // Each case gives one error, at the file and line of the fault. A frame's bad flag is reported
    // in the frame's own file even when the dialog using it is elsewhere. A string line needs a
    // tab between id and text.
    const struct {
        const char* what;
        std::vector<Source> files;
        const char* error;
    } cases[] = {
        {"unknown control id name",
         sources({{"d.dlg", "DIALOG D 0 0 1 1\n\nCONTROL IDC_NOPE EDIT \"\" 0 0 1 1\nEND\n"}}),
         "d.dlg:3: unknown control id 'IDC_NOPE'"},
        {"unknown frame", sources({{"d.dlg", "DIALOG D 0 0 1 1\nFRAME G\nEND\n"}}),
         "d.dlg:2: unknown frame 'G'"},
        {"frame without OWN", sources({{"f.dlg", "FRAME G\nCONTROL 1 EDIT \"\" 0 0 1 1\nEND\n"}}),
         "f.dlg:1: frame G has no OWN line"},
        {"a bad line of the frame, found in a dialog of another file",
         sources({{"f.dlg", "FRAME G\nOWN\nCONTROL 1 BUTTON \"x\" 0 0 1 1 BS_NOPE\nEND\n"},
                  {"d.dlg", "DIALOG D 0 0 1 1\nFRAME G\nEND\n"}}),
         "f.dlg:3: unknown flag in 'BS_NOPE'"},
        {"a dialog's own bad line",
         sources({{"frame.dlg", kFrame},
                  {"d.dlg", "DIALOG D 0 0 1 1\nFRAME F\nCONTROL 5 EDIT \"open 0 0 1 1\nEND\n"}}),
         "d.dlg:3: unclosed quote"},
        {"a string without its tab", sources({{"a.str", "1000\tone\n1001 two\n"}}),
         "a.str:2: a string is written ID<TAB>text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::rc::Result result = plat::rc::Compile(c.files, kIds);
        ASSERT_EQ(result.errors.size(), 1u) << errorsOf(result);
        EXPECT_EQ(result.errors[0], c.error);
    }
}

TEST(ResourceCompiler, BuildsADialogOnAFrame) {
    plat::rc::Result result = plat::rc::Compile(
        sources({{"dialogs/frame.dlg", kFrame},
                 {"family.dlg", "DIALOG DLG_FAMILY 0 0 330 279\n"
                                "FRAME F\n"
                                "CAPTION \"Own\"\n"
                                "CONTROL -1 STATIC \"Range:\" 0 0 1 1\n"
                                "CONTROL 1054 COMBOBOX \"\" 0 0 1 1 CBS_DROPDOWNLIST\n"
                                "END\n"},
                 {"family.str", "1136\tKR2019 Voltage Measurement\n"}}),
        kIds);
    ASSERT_TRUE(result.errors.empty()) << errorsOf(result);
    // Outputs come in source order: frame file, dialog file, string file. The string file passes
    // through unchanged.
    ASSERT_EQ(result.files.size(), 3u);
    EXPECT_EQ(result.files[2].content, "1136\tKR2019 Voltage Measurement\n") << "as it is";

    std::vector<plat::DialogTemplate> frameFile, familyFile;
    ASSERT_TRUE(plat::ParseDialogTemplates(result.files[0].content, frameFile));
    EXPECT_TRUE(frameFile.empty()) << "a frame is no dialog";
    ASSERT_TRUE(plat::ParseDialogTemplates(result.files[1].content, familyFile));
    ASSERT_EQ(familyFile.size(), 1u);
    const plat::DialogTemplate& d = familyFile[0];
    // The dialog's CAPTION replaces the frame's, while the font comes from the frame because the
    // dialog names none.
    EXPECT_EQ(d.caption, "Own") << "the dialog's own wins";
    EXPECT_EQ(d.fontFace, "Face");
    // Expected order: 23018 and 23003 from above OWN, then -1 and 1054 from the dialog, then the
    // frame's 1 from below OWN.
    std::vector<int> ids;
    for (const auto& c : d.controls)
        ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<int>{23018, 23003, -1, 1054, 1})) << "its own in place of OWN";
    // WS_TABSTOP from the frame line, plus the WS_CHILD and WS_VISIBLE every control gets.
    EXPECT_EQ(d.controls[0].style, WS_TABSTOP | WS_CHILD | WS_VISIBLE);
}

// A frame's optional parts and channel buttons follow what each dialog names.
TEST(ResourceCompiler, TakesTheFramePartsAndChannelsADialogNames) {
    // [CHANNEL n] keeps a line when n is below the dialog's CHANNELS count. [PART] keeps a line
    // when the dialog names PART, and [!PART] when it does not. Unmarked lines stay in every case
    // here.
    constexpr const char* kPartsFrame = "FRAME P\n"
                                        "CONTROL IDC_CHBAR_FIRST ZOZ:CONTROLKANAL \"\" 0 0 1 1\n"
                                        "[CHANNEL 1] CONTROL 23003 ZOZ:CONTROLKANAL \"\" 0 0 1 1\n"
                                        "[CHANNEL 2] CONTROL 23004 ZOZ:CONTROLKANAL \"\" 0 0 1 1\n"
                                        "[!BOX] CONTROL -1 STATIC \"Name\" 0 0 1 1\n"
                                        "[BOX] CONTROL 23930 BUTTON \"Box\" 0 0 1 1\n"
                                        "OWN\n"
                                        "[DOG] CONTROL 1150 BUTTON \"Dog\" 0 0 1 1\n"
                                        "CONTROL 1 BUTTON \"Ok\" 0 0 1 1\n"
                                        "END\n";
    // CHANNELS 1 keeps neither channel line and, without BOX, keeps the [!BOX] label -1. CHANNELS
    // 2 BOX adds 23003 and swaps the label for 23930. DOG adds 1150 after OWN. Parts may stand
    // before or after CHANNELS.
    const struct {
        const char* frameLine;
        std::vector<int> ids;
    } cases[] = {
        {"FRAME P CHANNELS 1", {23002, -1, 1}},
        {"FRAME P CHANNELS 2 BOX", {23002, 23003, 23930, 1}},
        {"FRAME P DOG CHANNELS 16 BOX", {23002, 23003, 23004, 23930, 1150, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameLine);
        const std::string dialog = std::string("DIALOG D 0 0 1 1\n") + c.frameLine + "\nEND\n";
        plat::rc::Result result =
            plat::rc::Compile(sources({{"f.dlg", kPartsFrame}, {"d.dlg", dialog.c_str()}}), kIds);
        ASSERT_TRUE(result.errors.empty()) << errorsOf(result);
        std::vector<plat::DialogTemplate> parsed;
        ASSERT_TRUE(plat::ParseDialogTemplates(result.files[1].content, parsed));
        std::vector<int> ids;
        for (const auto& control : parsed.at(0).controls)
            ids.push_back(control.id);
        EXPECT_EQ(ids, c.ids);
    }

    // The count must run from 1 to 16, while channel conditions use 0 to 15. A part the frame
    // never tests is refused, and naming a part without CHANNELS fails for frame P. Errors in the
    // frame text point into f.dlg.
    const struct {
        const char* frame;
        const char* frameLine;
        const char* error;
    } mistakes[] = {
        {kPartsFrame, "FRAME P CHANNELS 2 CAT", "d.dlg:2: frame P has no part CAT"},
        {kPartsFrame, "FRAME P BOX", "d.dlg:2: frame P needs CHANNELS n"},
        {kPartsFrame, "FRAME P CHANNELS 17", "d.dlg:2: CHANNELS takes a count from 1 to 16"},
        {"FRAME Q\n[CHANNEL 16] CONTROL 5 EDIT \"\" 0 0 1 1\nOWN\nEND\n", "FRAME Q",
         "f.dlg:2: a channel condition is written [CHANNEL n], n from 0 to 15"},
        {"FRAME Q\n[A B] CONTROL 5 EDIT \"\" 0 0 1 1\nOWN\nEND\n", "FRAME Q",
         "f.dlg:2: a condition is written [PART], [!PART] or [CHANNEL n]"},
    };
    for (const auto& m : mistakes) {
        SCOPED_TRACE(m.error);
        const std::string dialog = std::string("DIALOG D 0 0 1 1\n") + m.frameLine + "\nEND\n";
        plat::rc::Result result =
            plat::rc::Compile(sources({{"f.dlg", m.frame}, {"d.dlg", dialog.c_str()}}), kIds);
        ASSERT_EQ(result.errors.size(), 1u) << errorsOf(result);
        EXPECT_EQ(result.errors[0], m.error);
    }
}

// The resource compiler reads the header the code compiles with.
TEST(ResourceCompiler, ReadsTheFrameIdsAsTheCodeSeesThem) {
    // Reads the real header and compares it with the values compiled from it, so the compiler's
    // reading must match the C++ one.
    const fs::path header = fs::path(VNX_SOURCE_DIR) / "resources" / "frame_ids.h";
    plat::rc::IdTable ids;
    std::vector<std::string> errors;
    plat::rc::ReadIdHeader(testsupport::ReadFile(header), header.string(), ids, errors);
    EXPECT_TRUE(errors.empty());
    const plat::rc::IdTable expected = {
        {"IDC_CHBAR_LESS", IDC_CHBAR_LESS},
        {"IDC_CHBAR_MORE", IDC_CHBAR_MORE},
        {"IDC_CHBAR_FIRST", IDC_CHBAR_FIRST},
        {"IDC_CHBAR_LABEL_FIRST", IDC_CHBAR_LABEL_FIRST},
        {"IDC_MODULE_NAME", IDC_MODULE_NAME},
        {"IDC_COMMENT", IDC_COMMENT},
        {"IDC_CHANNEL_NAME", IDC_CHANNEL_NAME},
        {"IDC_UNIT", IDC_UNIT},
        {"IDC_COM_PORT", IDC_COM_PORT},
        {"IDC_ADDRESS", IDC_ADDRESS},
        {"IDC_TEST", IDC_TEST},
        {"IDC_MEASUREMENT", IDC_MEASUREMENT},
        {"IDC_COPY_NAME", IDC_COPY_NAME},
        {"IDC_WATCHDOG_GROUP", IDC_WATCHDOG_GROUP},
        {"IDC_WATCHDOG", IDC_WATCHDOG},
        {"IDC_SLOT", IDC_SLOT},
    };
    EXPECT_EQ(ids, expected);

    plat::rc::IdTable twice;
    errors.clear();
    plat::rc::ReadIdHeader("enum : int {\n    IDC_A = 0x10, // sixteen\n    IDC_A = 2,\n};\n",
                           "ids.h", twice, errors);
    EXPECT_EQ(twice.at("IDC_A"), 16);
    EXPECT_EQ(errors, std::vector<std::string>{"ids.h:3: control id name IDC_A is defined twice"});

    // Only "NAME = VALUE," lines, each with an optional comment, name an id.
    plat::rc::IdTable read;
    errors.clear();
    // Accepted: a negative hex value, no trailing comma, a trailing comment, a tab indent and \r.
    // Lines with two numbers, "0x" alone, a name starting with a digit, a ';', "==" or a leading
    // "//" are skipped without an error.
    plat::rc::ReadIdHeader("IDC_B=-0x10\n  IDC_C = 7 // seven\n\tIDC_D =8,//\r\n"
                           "IDC_E = 5 6,\nIDC_F = 0x,\n9IDC = 1,\nIDC_G = 2;\nIDC_H == 3,\n"
                           "// IDC_I = 4,\n",
                           "ids.h", read, errors);
    EXPECT_EQ(read, (plat::rc::IdTable{{"IDC_B", -16}, {"IDC_C", 7}, {"IDC_D", 8}}));
    EXPECT_TRUE(errors.empty());
}

// The program the build runs: an id defined twice fails it, names both
// places and leaves no source to compile.
// The settings frame of the resources gives every family dialog its shape.
TEST(ResourceCompiler, TheSettingsFrameServesFourToSixteenChannelsWithItsParts) {
    const fs::path root = fs::path(VNX_SOURCE_DIR) / "resources";
    plat::rc::IdTable ids;
    std::vector<std::string> errors;
    plat::rc::ReadIdHeader(testsupport::ReadFile(root / "frame_ids.h"), "frame_ids.h", ids, errors);
    const std::string frame = testsupport::ReadFile(root / "common/dialogs/settings_frame.dlg");
    const struct {
        const char* frameLine;
        int buttons;
        std::vector<int> parts; // the optional controls it has
    } cases[] = {
        {"FRAME SETTINGS_FRAME CHANNELS 4", 4, {}},
        {"FRAME SETTINGS_FRAME CHANNELS 7 COPYBOX WATCHDOG",
         7,
         {IDC_WATCHDOG_GROUP, IDC_WATCHDOG, IDC_COPY_NAME}},
        {"FRAME SETTINGS_FRAME CHANNELS 16 LESSMORE COPYBOX",
         16,
         {IDC_CHBAR_LESS, IDC_CHBAR_MORE, IDC_COPY_NAME}},
        {"FRAME SETTINGS_FRAME SLOT CHANNELS 8", 8, {IDC_SLOT}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameLine);
        const std::string dialog = std::string("DIALOG D 0 0 490 279\n") + c.frameLine + "\nEND\n";
        plat::rc::Result result = plat::rc::Compile(
            {{"settings_frame.dlg", "settings_frame.dlg", frame}, {"d.dlg", "d.dlg", dialog}}, ids);
        ASSERT_TRUE(result.errors.empty()) << errorsOf(result);
        std::vector<plat::DialogTemplate> parsed;
        ASSERT_TRUE(plat::ParseDialogTemplates(result.files[1].content, parsed));
        std::set<int> got;
        for (const auto& control : parsed.at(0).controls)
            got.insert(control.id);
        // For each slot from 0 to 15, both of its ids must be present exactly when the slot is
        // below the count.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(got.count(IDC_CHBAR_FIRST + i), i < c.buttons ? 1u : 0u) << i;
            EXPECT_EQ(got.count(1700 + i), i < c.buttons ? 1u : 0u) << "label " << i;
        }
        // std::count gives 0 or 1, since parts lists each id at most once.
        for (int id : {IDC_CHBAR_LESS, IDC_CHBAR_MORE, IDC_WATCHDOG_GROUP, IDC_WATCHDOG,
                       IDC_COPY_NAME, IDC_SLOT})
            EXPECT_EQ(got.count(id), std::count(c.parts.begin(), c.parts.end(), id)) << id;
    }
}

TEST(ResourceCompilerProgram, FailsOnADuplicateAndWritesNothing) {
    // Runs the built program through the shell on two files in a fresh folder, with its error
    // stream sent to err.txt.
    const fs::path folder = testsupport::MakeTestFolder("vnxrc-test");
    const struct {
        const char* what;
        const char* suffix;
        const char* first;
        const char* second;
        const char* id; // in b at line 2, defined first in a at line 1
    } cases[] = {
        {"string id", ".str", "1001\ttwo\n1000\tone\n", "# more\n1001\tanother two\n",
         "string id 1001"},
        {"dialog name", ".dlg", "DIALOG DLG_X 0 0 1 1\nEND\n", "\nDIALOG DLG_X 0 0 1 1\nEND\n",
         "dialog DLG_X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path a = folder / (std::string("a") + c.suffix);
        const fs::path b = folder / (std::string("b") + c.suffix);
        testsupport::WriteFile(a, c.first);
        testsupport::WriteFile(b, c.second);
        const fs::path out = folder / "resources.cpp", err = folder / "err.txt";
        // Removed first, so the existence check below reflects this run only.
        fs::remove(out);
        const std::string command = std::string(VNXRC_PROGRAM) + " --out " + out.string() + " " +
                                    a.string() + " " + b.string() + " 2>" + err.string();
        const int status = std::system(command.c_str());
        // std::system returns a wait status, so WIFEXITED and WEXITSTATUS extract the exit code 1.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string expected =
            b.string() + ":2: " + c.id + " is defined twice; first at " + a.string() + ":1";
        EXPECT_NE(testsupport::ReadFile(err).find(expected), std::string::npos)
            << testsupport::ReadFile(err);
        EXPECT_FALSE(fs::exists(out));

        // Emptying b removes the clash, so the same command must now succeed and write output
        // containing RegisterOwnResources.
        testsupport::WriteFile(b, "");
        ASSERT_EQ(std::system(command.c_str()), 0) << testsupport::ReadFile(err);
        EXPECT_NE(testsupport::ReadFile(out).find("RegisterOwnResources"), std::string::npos);
    }
    fs::remove_all(folder);
}

} // namespace
