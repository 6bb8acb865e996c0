/*
 * Drives the tick clock by hand, scripts message box answers and reads back what the ui layer
 * records. It also checks module file names set per instance and the name of the library that
 * holds GetTickCount.
 */
#include "platform/module.h"
#include "platform/ticks.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

namespace {

TEST(Ticks, TestClockIsDrivenAndAlwaysMoves) {
    // Each read adds the step of 1, so three reads give 0xFFFFFFFE, 0xFFFFFFFF and then 0;
    // Advance(100) then moves the pending 1 on to 101.
    plat::clock::UseTestClock(0xFFFFFFFE, 1);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFEu);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
    EXPECT_EQ(GetTickCount(), 0u) << "wraps like a 32-bit counter";
    plat::clock::Advance(100);
    EXPECT_EQ(GetTickCount(), 101u);
    plat::clock::UseTestClock(5, 0);
    DWORD start = GetTickCount();
    // Even with a step of 0 the test clock moves on each read, so this loop ends.
    while (GetTickCount() - start < 10) {
    } // a spin ends even with a zero step
    plat::clock::UseRealClock();
    EXPECT_FALSE(plat::clock::IsTestClock());
}

TEST(Ui, MessageBoxesTakeScriptedAnswersElseTheFirstButton) {
    plat::ui::ClearRecords();
    // Only the first box takes the queued IDNO; later boxes, with nothing queued, get their first
    // button (Yes, then OK).
    plat::ui::QueueMessageBoxAnswer(IDNO);
    // Echoed, each answer shows as its button.
    plat::ui::SetEcho(true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Continue?", "Q", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Again?", "Q", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "Done", "I", MB_OK), IDOK);
    plat::ui::SetEcho(false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[message box] Q: Continue? -> No\n"
                                                        "[message box] Q: Again? -> Yes\n"
                                                        "[message box] I: Done -> OK\n");
    ASSERT_EQ(plat::ui::MessageBoxes().size(), 3u);
    EXPECT_EQ(plat::ui::MessageBoxes()[0].text, "Continue?");
    EXPECT_EQ(plat::ui::MessageBoxes()[0].type, MB_YESNO | MB_ICONQUESTION);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    // The log holds the cursor ids in the order they were set.
    EXPECT_EQ(plat::ui::CursorLog(), (std::vector<UINT>{IDC_WAIT, IDC_ARROW}));
    OutputDebugString("a");
    OutputDebugString("b");
    EXPECT_EQ(plat::ui::DebugOutput(), "ab");
}

TEST(Module, FileNameOfAnInstance) {
    auto instance = reinterpret_cast<HINSTANCE>(0x7300);
    char name[8];
    // Before a name is set, the call returns 0; afterwards an 8-byte buffer takes 7 characters and
    // the terminator.
    EXPECT_EQ(GetModuleFileName(instance, name, sizeof name), 0u);
    plat::SetModuleFileName(instance, "/tmp/host/Varnex.exe");
    EXPECT_EQ(GetModuleFileName(instance, name, sizeof name), 7u);
    EXPECT_STREQ(name, "/tmp/ho");
    // The address of a library function is mapped to the instance of the library that contains it.
    HINSTANCE self = plat::InstanceOfAddress(reinterpret_cast<const void*>(&GetTickCount));
    char path[256];
    ASSERT_GT(GetModuleFileName(self, path, sizeof path), 0u);
    EXPECT_NE(std::string(path).find("vnxplat"), std::string::npos) << path;
}

} // namespace
