// Binding the host's variables and functions by name.
#pragma once

#include "platform/wintypes.h"

#include "host/hostnames.h"

#include <string_view>

// The answers, one slot per name, kept as they came.
extern std::array<LRESULT, kHostVariableCount> HostVariableSlots;
extern std::array<LRESULT, kHostFunctionCount> HostFunctionSlots;

// Whether a zero answer for the variable stops the binding.
bool HostVariableRequired(std::string_view name);

// Asks the host window for every variable, then every function; fills Host
// and HostVars. 0 at the first required name answered 0.
int HostLookup(HWND hostWindow);
