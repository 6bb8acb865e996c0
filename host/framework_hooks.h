// What start-up and shutdown call in the bus layer, the watchdog keep-alive
// and the dialog layer.
#pragma once

#include "platform/wintypes.h"

// Settings file (bus layer).
void ReadBusyTimeOut();
void WriteBusyTimeOut();
void ReadPortSettings();
void ShowComPortsDialog();

// Watchdog keep-alive: clears the interval of every port's slot.
void WatchdogReset();

// The channel-bar window classes and the shared dialog font (dialog layer).
void RegisterChannelBarClasses(HINSTANCE instance);
void UnregisterChannelBarClasses(HINSTANCE instance);
void DeleteDialogFont(); // hands the font to the host when one was made
