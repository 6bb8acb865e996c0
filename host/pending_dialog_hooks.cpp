// Stand-ins until the channel bar and the dialog frame land; that work
// deletes this file.
#include "host/framework_hooks.h"

void RegisterChannelBarClasses(HINSTANCE) {}
void UnregisterChannelBarClasses(HINSTANCE) {}
void DeleteDialogFont() {}
