// Common ground of the dialog tests: the library code in this process, bound
// by name to the stand-in host (its fonts, bitmaps, number settings and help),
// with the library's own resources and its two channel-bar classes, and a
// scripted user with nothing left over.
#pragma once

#include "framework/channel_bar.h"
#include "host/dialog_frame.h"
#include "host/hostapi.h"
#include "host/hostlookup.h"
#include "host/library.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/testing_ui.h"
#include "platform/ui.h"
#include "tests/support/scripted_user.h"
#include "vnxhost/host.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

class DialogFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        vnxhost::Reset();
        vnxhost::SetNumberFormat(".", true);
        ASSERT_EQ(HostLookup(vnxhost::MainWindow()), 1);
        HostWindow = vnxhost::MainWindow();
        bExperimentIsRunning = 0;
        RegisterChannelBarClasses(LibraryInstance);
        testsupport::StartScriptedUser();
        plat::gdi::ClearDrawings();
    }

    void TearDown() override {
        testsupport::FinishScriptedUser();
        UnregisterChannelBarClasses(LibraryInstance);
        DeleteDialogFont();
        EXPECT_EQ(vnxhost::LiveStackedFonts(), 0);
        bExperimentIsRunning = 0;
        vnxhost::Reset();
    }

    // Adds a test's dialog templates to the library's own, once per process:
    // they outlive the test.
    static void addTemplatesOnce(const std::string& text) {
        static std::set<std::string> added;
        if (added.insert(text).second)
            plat::AddDialogTemplates(LibraryInstance, text);
    }
};
