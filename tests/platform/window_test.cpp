/*
 * Checks window classes and windows: a duplicate registration by the same instance fails, names
 * are matched without case, and child windows are found by id. It also covers the window's extra
 * bytes, truncated window text and destruction of children with their parent.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

namespace {

// Counts WM_CREATE over all windows and is never reset, so the count below assumes this test runs
// once.
int g_created = 0;

LRESULT CountingProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE)
        ++g_created;
    if (msg == WM_USER + 1)
        return static_cast<LRESULT>(wParam) + lParam;
    return DefWindowProc(wnd, msg, wParam, lParam);
}

TEST(Window, ClassesAreMatchedWithoutCaseAndPerInstance) {
    auto inst = reinterpret_cast<HINSTANCE>(0x1000);
    WNDCLASS wc{};
    wc.lpfnWndProc = CountingProc;
    // Two extra bytes hold exactly one WORD at offset 0.
    wc.cbWndExtra = 2;
    wc.hInstance = inst;
    wc.lpszClassName = "ZOZ:Test";
    ASSERT_NE(RegisterClass(&wc), 0);
    // Registering the same name for the same instance again returns 0.
    EXPECT_EQ(RegisterClass(&wc), 0) << "a second registration by the same instance fails";

    HWND parent = CreateWindowEx(0, "zoz:test", "p", 0, 0, 0, 100, 50, nullptr, 0, inst, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND child =
        CreateWindowEx(0, "ZOZ:TEST", "c", WS_CHILD, 10, 5, 20, 10, parent, 7, inst, nullptr);
    EXPECT_EQ(g_created, 2);
    EXPECT_EQ(GetDlgItem(parent, 7), child);
    EXPECT_EQ(SendMessage(child, WM_USER + 1, 2, 3), 5);

    SetWindowWord(child, 0, 0xBEEF);
    EXPECT_EQ(GetWindowWord(child, 0), 0xBEEF);
    // Offset 1 would need bytes 1 and 2, which run past the two extra bytes.
    EXPECT_EQ(GetWindowWord(child, 1), 0) << "reads past the window bytes give 0";

    char text[2];
    // A 2-byte buffer takes the one character "p" and the terminator.
    EXPECT_EQ(GetWindowText(parent, text, sizeof text), 1);
    EXPECT_STREQ(text, "p");

    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(child)) << "children go with their parent";
    // A null instance does not match the class registered by inst, so the class stays until inst
    // unregisters it.
    EXPECT_FALSE(UnregisterClass("ZOZ:TEST", nullptr)) << "another instance's class stays";
    EXPECT_TRUE(UnregisterClass("ZOZ:TEST", inst));
}

} // namespace
