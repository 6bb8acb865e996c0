// Every dialog template among the library's resources is sound: it parses,
// its name is unique, its controls have distinct ids, and it can be made.
#include "platform/dialog_template.h"
#include "platform/resources.h"
#include "resources/frame_ids.h"
#include "tests/dialogs/dialog_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// A dialog procedure that returns FALSE for every message, so the default dialog handling runs;
// the test only checks that the window can be made.
BOOL NoProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

class DialogTemplates : public DialogFixture {};

TEST_F(DialogTemplates, EveryResourceTemplateParsesAndCanBeMade) {
    // Names are collected across all resource files, so a name repeated in two different files is
    // caught too.
    std::set<std::string> names;
    int dialogs = 0;
    for (const plat::ResourceFile* file : plat::FindResourceFiles(LibraryInstance, ".dlg")) {
        SCOPED_TRACE(file->name);
        std::vector<plat::DialogTemplate> parsed;
        std::string error;
        EXPECT_TRUE(plat::ParseDialogTemplates(file->content, parsed, &error)) << error;
        for (const auto& t : parsed) {
            SCOPED_TRACE(t.name);
            EXPECT_TRUE(names.insert(t.name).second) << "a second template of that name";
            std::set<int> ids;
            for (const auto& c : t.controls) {
                // Any number of controls may share id -1; only other ids must be distinct within
                // one template.
                bool fresh = c.id == -1 || ids.insert(c.id).second;
                EXPECT_TRUE(fresh) << "control id " << c.id << " twice";
            }
            // The template is loaded by name from the library's resources, so a parsed template
            // that Windows cannot build yields a null handle.
            HWND d = CreateDialog(LibraryInstance, t.name.c_str(), nullptr, NoProc);
            EXPECT_NE(d, nullptr) << "a control class is not registered";
            DestroyWindow(d);
            ++dialogs;
        }
    }
    for (const char* needed : {"DLG_MESSPARAM", "DLG_COPY_PAR", "DLG_WATCHDOG"})
        EXPECT_EQ(names.count(needed), 1u) << needed;
    // This keeps the test from passing with nothing checked, for example when no .dlg files are
    // found.
    EXPECT_GE(dialogs, 3);
}

// The family dialogs are built on the shared frame: each has every control
// of the frame, its own in the frame's place for them (before OK, Cancel and
// Help), and its own caption.
TEST_F(DialogTemplates, FamilyDialogsHaveTheFrameAndTheirOwnControls) {
    std::vector<plat::DialogTemplate> all;
    // Parse failures are ignored here because the first test reports them.
    for (const plat::ResourceFile* file : plat::FindResourceFiles(LibraryInstance, ".dlg"))
        plat::ParseDialogTemplates(file->content, all);
    const struct {
        const char* name;
        const char* caption;
        std::vector<int> own;
    } families[] = {
        {"DLG_KR2019", "XX02 Module KR-2019 (Voltage Measurement)", {-1, 1054}},
        {"DLG_KR2054", "XX02 Module KR-2054 (Thermocouple Measurement)", {-1, 1053}},
        {"DLG_KR2007", "Dialog", {-1, 1053}},
    };
    std::vector<int> frame = {IDC_MODULE_NAME, IDC_COMMENT,     IDC_COM_PORT,     IDC_ADDRESS,
                              IDC_TEST,        IDC_MEASUREMENT, IDC_CHANNEL_NAME, IDC_UNIT};
    // The eight channel bars are expected at consecutive ids starting at IDC_CHBAR_FIRST.
    for (int i = 0; i < 8; ++i)
        frame.push_back(IDC_CHBAR_FIRST + i);
    for (const auto& f : families) {
        SCOPED_TRACE(f.name);
        auto t = std::find_if(all.begin(), all.end(),
                              [&](const plat::DialogTemplate& d) { return d.name == f.name; });
        // This is an ASSERT so that the end iterator is never dereferenced below.
        ASSERT_NE(t, all.end());
        EXPECT_EQ(t->caption, f.caption);
        EXPECT_TRUE(t->hasFont);
        EXPECT_EQ(t->fontFace, "MS Sans Serif");
        std::vector<int> ids;
        for (const auto& c : t->controls)
            ids.push_back(c.id);
        // Each frame control must be present exactly once, neither missing nor duplicated.
        for (int id : frame)
            EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << "frame control " << id;
        // This keeps the iterator arithmetic below inside the vector; an own list of 2 needs at
        // least 5 ids.
        ASSERT_GE(ids.size(), f.own.size() + 3);
        EXPECT_EQ(std::vector<int>(ids.end() - 3, ids.end()),
                  (std::vector<int>{IDOK, IDCANCEL, IDHELP}));
        // The family's own ids sit just before the last three; for DLG_KR2019, the two ids before
        // OK are -1 then 1054.
        EXPECT_EQ(std::vector<int>(ids.end() - 3 - static_cast<long>(f.own.size()), ids.end() - 3),
                  f.own);
    }
}

} // namespace
