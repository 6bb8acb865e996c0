/*
 * Checks that a class name registered by two instances stays two classes: each window uses the
 * procedure of the class of the instance it is created with. Names are matched without case, and a
 * window created with a null instance still finds one of them.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

namespace {

LRESULT ProcA(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_USER ? 'A' : 0;
}
LRESULT ProcB(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_USER ? 'B' : 0;
}

// Two loaded libraries register a class of the same name: each library's
// windows get its own procedure.
TEST(WindowClasses, EachInstanceGetsItsOwnClassOfAName) {
    auto a = reinterpret_cast<HINSTANCE>(0xA000);
    auto b = reinterpret_cast<HINSTANCE>(0xB000);
    WNDCLASS wc{};
    wc.lpszClassName = "ZOZ:SHARED";
    wc.hInstance = a;
    wc.lpfnWndProc = ProcA;
    ASSERT_NE(RegisterClass(&wc), 0);
    wc.hInstance = b;
    wc.lpfnWndProc = ProcB;
    ASSERT_NE(RegisterClass(&wc), 0);

    // The lowercase name still finds b's class, and ProcB answers.
    HWND fromB = CreateWindowEx(0, "zoz:shared", "", 0, 0, 0, 1, 1, nullptr, 0, b, nullptr);
    HWND fromA = CreateWindowEx(0, "ZOZ:SHARED", "", 0, 0, 0, 1, 1, nullptr, 0, a, nullptr);
    HWND other = CreateWindowEx(0, "ZOZ:SHARED", "", 0, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(SendMessage(fromB, WM_USER, 0, 0), 'B');
    EXPECT_EQ(SendMessage(fromA, WM_USER, 0, 0), 'A');
    // Which of the two classes serves a null instance is left open, so only a non-zero answer is
    // checked.
    EXPECT_NE(SendMessage(other, WM_USER, 0, 0), 0) << "any instance's class serves the others";
    for (HWND w : {fromA, fromB, other})
        DestroyWindow(w);
    UnregisterClass("ZOZ:SHARED", a);
    UnregisterClass("ZOZ:SHARED", b);
}

} // namespace
