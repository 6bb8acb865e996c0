// Small helpers shared by the families, the bus layer and the dialogs.
#pragma once

#include "host/records.h"

#include <array>

// Numbers each input (output) below the module's count after the set bits of
// the mask: the 1-based bit position; past bit 14 the numbers simply go on.
// Returns the number of connections numbered (at most 16).
int MapInputChannels(ModuleRecord* module, unsigned mask);
int MapOutputChannels(ModuleRecord* module, unsigned mask);

void ClampInt(int* value, int low, int high);

// A module's name as text (a caption, a message's part): the host's field
// need not be terminated. Empty for no module.
using ModuleNameText = std::array<char, sizeof(ModuleRecord::name) + 1>;
ModuleNameText NameText(const ModuleRecord* module);

// Warnings with texts from the library's string table.
void ShowWarningIds(int captionId, int textId);
void ShowWarningId(const char* caption, int textId);

void SetWaitCursor();
void SetArrowCursor();

// Upper-case hexadecimal digits only; any other character counts as 0.
int HexDigitValue(char c);
// A character HexDigitValue reads as itself: '0' to '9' and 'A' to 'F'.
bool IsHexDigit(char c);
// Two hex digits (or one followed by the end of the text); 0 when invalid.
int ParseHexByte(const char* text);
// Up to the first eight characters, each read with HexDigitValue.
DWORD ParseHex(const char* text);
int CountBits(DWORD value);

// A signed, zero-padded text of at least seven characters for module
// commands, in a static buffer valid until the next call. Magnitudes of
// 100000 and more are written as the widest value the form holds, +99999 or
// -99999.
const char* FormatAnalogValue(double value);

// Busy wait on the tick count, looking at (not taking) window messages.
void WaitMilliseconds(DWORD milliseconds);

// 1 when |a - b| <= tolerance * (|a| + |b|) / 2.
int NearlyEqual(double a, double b, double tolerance);
