/*
 * Keeps the port table, sorted by COM number, and one open-handle entry per COM number, and opens
 * ports from them. OpenCom takes the table record, checks its data bits, opens the device and
 * applies baud rate, framing and the library-wide flow-control mode. Other code reaches an open
 * port through ComHandle. Warnings reach the user only when a caption is passed.
 */
#include "bus/com_port.h"

#include "bus/settings_file.h"
#include "host/hostapi.h"
#include "host/library.h"
#include "host/utility.h"
#include "platform/resources.h"

#include <cstdio>
#include <string>

std::array<ComPortConfig, MAX_COM_PORTS> ComPortTable{};
int NumComPorts = 0;
int DefaultComPort = 0;
int FlowControl = 0;
std::array<OpenComEntry, MAX_COM_PORTS> OpenComTable{};

namespace {

// Indexed by ComPortConfig::Baud_Rate; BaudRateOf also stops at the build's own count, so index 6
// (115200) is out of reach where baudRateCount is 6.
constexpr DWORD kBaudTable[] = {1200, 2400, 4800, 9600, 19200, 38400, 115200};

bool validCom(int com) {
    return com >= 1 && com <= MAX_COM_PORTS;
}

// No caption: nobody is told (a port tried again while it is away).
void warnFormatted(const char* caption, UINT id, auto value) {
    if (!caption)
        return;
    char format[256] = "";
    char text[300];
    // The resource string is the printf format for value.
    LoadString(LibraryInstance, id, format, sizeof format);
    std::snprintf(text, sizeof text, format, value);
    Host.ShowWarning(caption, text);
}

// The flow-control fields of each mode: output handshakes, software flow
// control, how RTS and DTR are held, and the XON/XOFF limits. The XON and XOFF
// characters stay the device's except where software flow control is on.
void applyFlowMode(SerialFlow& f, int mode, int rs232Buffer) {
    // Every mode starts from no handshakes and both lines off, so a case sets only what differs.
    f.ctsOutput = f.dsrOutput = f.xonXoff = false;
    f.rts = f.dtr = SerialLine::Off;
    f.xonLimit = f.xoffLimit = 10;
    switch (mode) {
    case 1:
        f.ctsOutput = f.dsrOutput = true;
        f.rts = f.dtr = SerialLine::Handshake;
        break;
    case 2:
        f.xonXoff = true;
        // Sized from the same queue OpenCom asks for: with RS232_Buffer 2, this is 2 * 4096 - 500
        // = 7692.
        f.xonLimit = static_cast<DWORD>(rs232Buffer) * 4096 - 500;
        f.xoffLimit = 200;
        f.xonChar = 0x11;
        f.xoffChar = 0x13;
        break;
    case 3:
        f.dtr = SerialLine::On;
        break;
    case 4:
        f.rts = SerialLine::On;
        break;
    case 5:
        f.rts = f.dtr = SerialLine::On;
        break;
    default:
        break;
    }
}

// The drivers' message names only the port; standard error names the file
// the table was read from.
void reportNotInTable(int com) {
    char path[260];
    std::string file = std::string(ThisBrand().settingsFile) + ", whose folder is unknown";
    if (GetIniPath(path, sizeof path))
        file = path;
    std::fprintf(stderr,
                 "serial: COM%d is not in the port table ([Com Ports]) of the settings file %s\n",
                 com, file.c_str());
}

// The drivers' message names only the port; standard error the setting.
void reportDataBits(int com, int bits) {
    std::fprintf(stderr,
                 "serial: COM%d is set to Data_Bits = %d (by the port fields of a worksheet's "
                 "module), which no serial line of the drivers takes: Data_Bits is 7 or 8\n",
                 com, bits);
}

} // namespace

bool DataBitsAccepted(int bits) {
    return bits == 7 || bits == 8;
}

DWORD BaudRateOf(int index) {
    // An index must be inside both the build's baudRateCount and kBaudTable; the 24K build uses
    // all seven entries.
    if (index < 0 || index >= ThisBuild().baudRateCount ||
        index >= static_cast<int>(std::size(kBaudTable)))
        return 0;
    return kBaudTable[index];
}

SerialHandle ComHandle(int com) {
    if (!validCom(com) || !OpenComTable[com - 1].open)
        return -1;
    return OpenComTable[com - 1].handle;
}

const ComPortConfig* FindPortConfig(int com) {
    for (int i = 0; i < NumComPorts && i < MAX_COM_PORTS; ++i)
        if (ComPortTable[i].Port_Number == com)
            return &ComPortTable[i];
    return nullptr;
}

int TryReopenCom(int com) {
    // Closing first drops the old handle even when the device is not back, and the null caption
    // keeps OpenCom silent.
    CloseCom(com);
    char device[16];
    std::snprintf(device, sizeof device, "COM%d", com);
    return plat::SerialDevicePresent(device) ? OpenCom(com, nullptr) : 0;
}

int OpenCom(int com, const char* caption) {
    const ComPortConfig* config = FindPortConfig(com);
    // A missing table record and a COM number outside 1..16 both end here, before OpenComTable is
    // indexed.
    if (!config || !validCom(com)) {
        if (caption)
            reportNotInTable(com);
        warnFormatted(caption, 1005, com);
        return 0;
    }
    OpenComEntry& entry = OpenComTable[com - 1];
    // An open port is left as it is, so a changed table record takes effect only after CloseCom.
    if (entry.open)
        return 1;
    char device[16];
    std::snprintf(device, sizeof device, "COM%i", com);
    // A worksheet can carry data bits the device would not take, or would
    // take as another size without a word.
    if (!DataBitsAccepted(config->Data_Bits)) {
        if (caption)
            reportDataBits(com, config->Data_Bits);
        warnFormatted(caption, 1003, device);
        return 0;
    }
    // The receive queue is RS232_Buffer units of 4096 bytes; a buffer of 3 gives 12288.
    SerialHandle handle = SerialOpen(device, static_cast<DWORD>(config->RS232_Buffer) * 4096, 512);
    if (handle == -1) {
        warnFormatted(caption, 1003, device);
        return 0;
    }
    SerialState state;
    bool ok = SerialGetState(handle, &state);
    // When the current state cannot be read, nothing is set and the port is closed below.
    if (ok) {
        if (DWORD rate = BaudRateOf(config->Baud_Rate))
            state.baudRate = rate;
        else
            HOST_INTERNAL_ERROR("Unexpected Baud Rate");
        state.byteSize = config->Data_Bits;
        if (config->Stop_Bits == 1 || config->Stop_Bits == 2)
            state.stopBits = config->Stop_Bits;
        else
            HOST_INTERNAL_ERROR("Unexpected Stop Bit Param");
        if (config->Parity >= 0 && config->Parity <= 2)
            state.parity = static_cast<SerialParity>(config->Parity);
        else
            HOST_INTERNAL_ERROR("Unexpected Parity Param");
        // FlowControl is read at each open, so a changed mode reaches a port only when it is next
        // opened.
        applyFlowMode(state.flow, FlowControl, config->RS232_Buffer);
        ok = SerialSetState(handle, state);
    }
    if (!ok) {
        // entry.open was never set, so the entry stays closed with handle -1.
        SerialPurge(handle, TRUE);
        SerialPurge(handle, FALSE);
        SerialClose(handle);
        entry.handle = -1;
        warnFormatted(caption, 1003, device);
        return 0;
    }
    entry.handle = handle;
    entry.open = TRUE;
    return 1;
}

void CloseCom(int com) {
    if (!validCom(com))
        return;
    OpenComEntry& entry = OpenComTable[com - 1];
    if (!entry.open)
        return;
    entry.open = FALSE;
    SerialClose(entry.handle);
    entry.handle = -1;
}

void GetPortConfig(ComPortConfig* destination, int com) {
    if (const ComPortConfig* found = FindPortConfig(com))
        *destination = *found;
}

int PutPortConfig(const ComPortConfig* record) {
    int com = record->Port_Number;
    if (!validCom(com))
        return 0;
    // A COM number already in the table is overwritten in place, so each number appears once.
    for (int i = 0; i < NumComPorts; ++i)
        if (ComPortTable[i].Port_Number == com) {
            ComPortTable[i] = *record;
            return 1;
        }
    // A full table of 16 refuses a new COM number.
    if (NumComPorts >= MAX_COM_PORTS)
        return 0;
    // Finds the place that keeps the table ascending: with 1, 3, 5 and COM 4, at stops at 2 and 5
    // shifts up, giving 1, 3, 4, 5.
    int at = 0;
    while (at < NumComPorts && ComPortTable[at].Port_Number <= com)
        ++at;
    for (int i = NumComPorts; i > at; --i)
        ComPortTable[i] = ComPortTable[i - 1];
    ComPortTable[at] = *record;
    ++NumComPorts;
    return 1;
}
