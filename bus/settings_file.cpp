#include "bus/settings_file.h"

#include "bus/monitor.h"
#include "bus/scan.h"
#include "host/hostapi.h"
#include "host/library.h"
#include "platform/module.h"
#include "platform/profile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kPortSection = "Com Ports";
constexpr const char* kSettingsSection = "Settings";

// Path buffers of the two callers.
constexpr size_t kPortPathSize = 260;
constexpr size_t kTimeOutPathSize = 255;

// The largest baud index any build offers (115200 in the 24K build).
constexpr int kLargestBaudIndex = 6;

int clampInt(int value, int low, int high) {
    return std::clamp(value, low, high);
}

// The leading decimal number of a text, as atoi reads it, but saturated
// instead of undefined when it does not fit an int.
int leadingNumber(const char* text) {
    long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// A number read as text of at most `width` characters.
int readNumber(const char* section, const char* key, const char* fallback, size_t width,
               const char* path) {
    char text[80] = "";
    GetPrivateProfileString(section, key, fallback, text,
                            static_cast<DWORD>(std::min(width + 1, sizeof text)), path);
    return leadingNumber(text);
}

} // namespace

bool GetIniPath(char* buffer, size_t capacity) {
    if (!buffer || capacity == 0)
        return false;
    buffer[0] = '\0';
    char module[1024] = "";
    if (!GetModuleFileName(HostVars.hInstVnx, module, sizeof module))
        return false;
    char* separator = std::strrchr(module, '\\');
    if (char* slash = std::strrchr(module, '/'); slash && (!separator || slash > separator))
        separator = slash;
    size_t folderLength = separator ? static_cast<size_t>(separator - module) + 1 : 0;
    const char* name = ThisBrand().settingsFile;
    // A cut path would name some other file: better no file at all.
    if (folderLength + std::strlen(name) + 1 > capacity)
        return false;
    std::memcpy(buffer, module, folderLength);
    std::strcpy(buffer + folderLength, name);
    return true;
}

ComPortConfig ParsePortRecord(const char* text, int baudRateCount) {
    int field[6] = {};
    const char* p = text ? text : "";
    for (int j = 0; j < 6; ++j) {
        field[j] = leadingNumber(p);
        const char* comma = std::strchr(p, ',');
        if (!comma) {
            // Fields after the last comma are missing: they read as 0.
            break;
        }
        p = comma + 1;
    }
    ComPortConfig c{};
    c.Port_Number = clampInt(field[0], 1, 16);
    int highestBaud = std::max(baudRateCount, 1) - 1;
    c.Baud_Rate = field[1] > highestBaud && field[1] <= kLargestBaudIndex
                      ? field[1]
                      : clampInt(field[1], 0, highestBaud);
    c.Data_Bits = clampInt(field[2], 7, 8);
    c.Stop_Bits = clampInt(field[3], 1, 2);
    c.Parity = clampInt(field[4], 0, 2);
    c.RS232_Buffer = clampInt(field[5], 1, 12);
    return c;
}

void ReadBusyTimeOut() {
    char path[kTimeOutPathSize];
    int value = 0;
    if (GetIniPath(path, sizeof path))
        value = readNumber(kSettingsSection, "BusyTimeOut", "0", 29, path);
    // A negative time-out would never run out when compared with the ticks.
    BusyTimeOut = value > 0 ? value : DefaultBusyTimeOut();
}

void WriteBusyTimeOut() {
    char path[kTimeOutPathSize];
    if (!GetIniPath(path, sizeof path))
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(BusyTimeOut));
    WritePrivateProfileString(kSettingsSection, "BusyTimeOut", text, path);
}

void ReadPortSettings() {
    char path[kPortPathSize];
    bool known = GetIniPath(path, sizeof path);
    auto number = [&](const char* key, size_t width) {
        return known ? readNumber(kPortSection, key, "0", width, path) : 0;
    };

    // The table holds each COM number once, in ascending order, whatever the
    // file's order: a later record of a COM number already read is dropped,
    // as a lookup found the first one. The port dialog's OK writes the table
    // as it stands, so the file it writes is sorted, each COM number once.
    int count = clampInt(number("NumComPorts", 29), 0, MAX_COM_PORTS);
    NumComPorts = 0;
    for (int i = 0; i < count; ++i) {
        char key[24], text[80] = "0,0,0,0,0,0";
        std::snprintf(key, sizeof key, "ComPort#%d", i);
        if (known)
            GetPrivateProfileString(kPortSection, key, "0,0,0,0,0,0", text, sizeof text, path);
        const ComPortConfig record = ParsePortRecord(text, ThisBuild().baudRateCount);
        if (!FindPortConfig(record.Port_Number))
            PutPortConfig(&record);
    }
    DefaultComPort = NumComPorts > 0 ? 1 : 0;

    if (number("MonitorOn", 79) > 0)
        MonitorStart();
    ReOpenComOnError = number("ReOpenComOnError", 79) > 0 ? 1 : 0;
    int flow = number("FlowControl", 79);
    FlowControl = flow >= 0 && flow <= 5 ? flow : 0;
}

void WritePortSettings() {
    char path[kPortPathSize];
    if (!GetIniPath(path, sizeof path))
        return;
    char text[80];
    std::snprintf(text, sizeof text, "%d", NumComPorts);
    WritePrivateProfileString(kPortSection, "NumComPorts", text, path);
    for (int i = 0; i < NumComPorts; ++i) {
        const ComPortConfig& c = ComPortTable[i];
        char key[24];
        std::snprintf(key, sizeof key, "ComPort#%d", i);
        std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", c.Port_Number, c.Baud_Rate,
                      c.Data_Bits, c.Stop_Bits, c.Parity, c.RS232_Buffer);
        WritePrivateProfileString(kPortSection, key, text, path);
    }
    WritePrivateProfileString(kPortSection, "MonitorOn", MonitorIsOn() ? "1" : "0", path);
    WritePrivateProfileString(kPortSection, "ReOpenComOnError", ReOpenComOnError ? "1" : "0", path);
}
