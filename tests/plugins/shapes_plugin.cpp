// A test-only plug-in: registers the shape test types (tests/support) in the
// vnxhost program, so that its commands can be tested on them.
#include "platform/window.h"
#include "tests/support/shapes_classes.h"

extern "C" {

__attribute__((visibility("default"))) int SetupVnxDLL(HWND hostWindow) {
    auto registerClass = reinterpret_cast<int (*)(ModuleClassDef*)>(SendMessage(
        hostWindow, VNXMSG_GETFUNCTION, 0, reinterpret_cast<LPARAM>("RegisterModuleClass")));
    if (!registerClass)
        return 0;
    shapes::Register(registerClass);
    return 1;
}

__attribute__((visibility("default"))) int FinishVnxDLL(int) {
    return 1;
}

__attribute__((visibility("default"))) int WEP(int) {
    return 1;
}

} // extern "C"
