/*
 * Small helpers for the rest of the library. They number a module's channels in its packed record,
 * clamp values, show warnings from the library's string table and switch cursors. They also read
 * upper-case hex, count bits, format fixed-width numbers for module commands, wait while peeking
 * at messages and compare values relatively. The only state is FormatAnalogValue's static buffer,
 * which each call overwrites.
 */
#include "host/utility.h"

#include "host/hostapi.h"
#include "host/library.h"
#include "platform/resources.h"
#include "platform/ticks.h"
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

ModuleNameText NameText(const ModuleRecord* module) {
    // Value-initialised, so index 13 stays '\0' after the 13-byte copy, and a null module yields
    // an empty text.
    ModuleNameText text{};
    if (module)
        std::memcpy(text.data(), module->name, sizeof module->name);
    return text;
}

namespace {

// The number arrays lie unaligned in the packed record: written bytewise.
int mapChannels(int count, BYTE* numbers, unsigned mask) {
    // The count comes from the host's record: never number past the array.
    count = std::clamp(count, 0, 16);
    // Example: mask 0xA (bits 1 and 3) with count 3 numbers the channels 2 and 4. The third search
    // stops at bit 15 and gives 16.
    int bit = 0;
    for (int j = 0; j < count; ++j) {
        // The bound stops the search at bit 15, so an exhausted mask numbers the rest 16, 17 and
        // so on.
        while (bit < 15 && !(mask & (1u << bit)))
            ++bit;
        int32_t number = bit + 1;
        std::memcpy(numbers + j * sizeof number, &number, sizeof number);
        ++bit;
    }
    return count;
}

} // namespace

int MapInputChannels(ModuleRecord* module, unsigned mask) {
    return mapChannels(module->inputCount, reinterpret_cast<BYTE*>(module->inputChannel), mask);
}

int MapOutputChannels(ModuleRecord* module, unsigned mask) {
    return mapChannels(module->outputCount, reinterpret_cast<BYTE*>(module->outputChannel), mask);
}

void ClampInt(int* value, int low, int high) {
    if (*value < low)
        *value = low;
    else if (*value > high)
        *value = high;
}

void ShowWarningIds(int captionId, int textId) {
    char caption[30] = "";
    char text[250] = "";
    LoadString(LibraryInstance, static_cast<UINT>(captionId), caption, sizeof caption);
    LoadString(LibraryInstance, static_cast<UINT>(textId), text, sizeof text);
    Host.ShowWarning(caption, text);
}

void ShowWarningId(const char* caption, int textId) {
    char text[250] = "";
    LoadString(LibraryInstance, static_cast<UINT>(textId), text, sizeof text);
    Host.ShowWarning(caption, text);
}

void SetWaitCursor() {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
}
void SetArrowCursor() {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Lower-case 'a' to 'f' fall through to 0, like any other character.
    return 0;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int ParseHexByte(const char* text) {
    if (!text || !IsHexDigit(text[0]))
        return 0;
    // A single digit ends the text: "A" gives 10, "A7" gives 167, and "AZ" gives 0.
    if (text[1] == '\0')
        return HexDigitValue(text[0]);
    if (!IsHexDigit(text[1]))
        return 0;
    return HexDigitValue(text[0]) * 16 + HexDigitValue(text[1]);
}

DWORD ParseHex(const char* text) {
    DWORD value = 0;
    // Eight digits at most keep the value within 32 bits. "1F" gives 31, and "G1" gives 1, since
    // 'G' reads as 0.
    for (int i = 0; text && i < 8 && text[i]; ++i)
        value = value * 16 + static_cast<DWORD>(HexDigitValue(text[i]));
    return value;
}

int CountBits(DWORD value) {
    int count = 0;
    // Each step clears the lowest set bit, so 0b1011 takes three steps.
    for (; value; value &= value - 1)
        ++count;
    return count;
}

const char* FormatAnalogValue(double value) {
    static char buffer[24];
    double magnitude = std::fabs(value);
    const char* format = "%+07.0f";
    // Each format keeps seven characters: 12.3456 gives "+12.346", 123.456 gives "+123.46", 1234.5
    // gives "+1234.5" and 12345.6 gives "+012346".
    if (magnitude < 100)
        format = "%+07.3f";
    else if (magnitude < 1000)
        format = "%+07.2f";
    else if (magnitude < 10000)
        format = "%+07.1f";
    else if (!(magnitude < 100000))
        value = std::signbit(value) ? -99999.0 : 99999.0; // never leave another value's text
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

void WaitMilliseconds(DWORD milliseconds) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        // PM_NOREMOVE leaves the message in the queue for the caller's own loop.
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        DWORD now = GetTickCount();
        if (now < start)
            start = now; // the counter wrapped: the wait starts over
        // Unsigned subtraction; the reset above keeps now - start from underflowing after a wrap.
        if (now - start >= milliseconds)
            return;
        Sleep(1); // a wait of seconds must not take a core
    }
}

int NearlyEqual(double a, double b, double tolerance) {
    // Example: a = 100, b = 101 and tolerance 0.01 give 1 <= 1.005, so 1; a = b = 0 gives 0 <= 0,
    // also 1.
    return std::fabs(a - b) <= tolerance * (std::fabs(a) + std::fabs(b)) / 2 ? 1 : 0;
}
