// The busy time-out: how long an attempt waits for its reply. It comes from
// the settings file; the port's reply reader takes it at every read.
#pragma once

#include "platform/wintypes.h"

// Milliseconds an attempt waits for its reply; 0 or below means the Brand's
// default (100 for XX04, else 1500).
extern int BusyTimeOut;
int EffectiveBusyTimeOut();
int DefaultBusyTimeOut();
