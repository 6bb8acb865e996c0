// Stand-ins until the bus layer and the watchdog keep-alive land; that work
// deletes this file.
#include "host/framework_hooks.h"

void ReadBusyTimeOut() {}
void WriteBusyTimeOut() {}
void ReadPortSettings() {}
void ShowComPortsDialog() {}
void WatchdogReset() {}
