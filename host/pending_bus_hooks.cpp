// Stand-ins until the settings file lands; that work deletes this file.
#include "bus/scan.h"
#include "host/framework_hooks.h"

void ReadBusyTimeOut() {
    BusyTimeOut = DefaultBusyTimeOut();
}
void WriteBusyTimeOut() {}
void ReadPortSettings() {}
void ShowComPortsDialog() {}
