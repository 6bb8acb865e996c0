// Every dialog template among the library's resources is sound: it parses,
// its name is unique, its controls have distinct ids, and it can be made.
#include "platform/dialog_template.h"
#include "platform/resources.h"
#include "tests/dialogs/dialog_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

BOOL NoProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

class DialogTemplates : public DialogFixture {};

TEST_F(DialogTemplates, EveryResourceTemplateParsesAndCanBeMade) {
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
                bool fresh = c.id == -1 || ids.insert(c.id).second;
                EXPECT_TRUE(fresh) << "control id " << c.id << " twice";
            }
            HWND d = CreateDialog(LibraryInstance, t.name.c_str(), nullptr, NoProc);
            EXPECT_NE(d, nullptr) << "a control class is not registered";
            DestroyWindow(d);
            ++dialogs;
        }
    }
    for (const char* needed : {"DLG_MESSPARAM", "DLG_COPY_PAR", "DLG_WATCHDOG"})
        EXPECT_EQ(names.count(needed), 1u) << needed;
    EXPECT_GE(dialogs, 3);
}

} // namespace
