// The port table, the open ports and the port operations of the bus layer.
#pragma once

#include "platform/serial.h"
#include "platform/wintypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// One port's settings. Every module keeps a copy in its settings record, which
// travels with the worksheet, so the layout is fixed.
struct ComPortConfig {
    int32_t Port_Number;  // COM number, 1..16
    int32_t Baud_Rate;    // index into the baud table
    int32_t Data_Bits;    // 7 or 8
    int32_t Stop_Bits;    // 1 or 2
    int32_t Parity;       // 0 none, 1 odd, 2 even
    int32_t RS232_Buffer; // receive queue in units of 4096 bytes, 1..12
    WORD Dummy1[4];
};
#pragma pack(pop)
static_assert(sizeof(ComPortConfig) == 32);
static_assert(offsetof(ComPortConfig, Baud_Rate) == 4);
static_assert(offsetof(ComPortConfig, RS232_Buffer) == 20);
static_assert(offsetof(ComPortConfig, Dummy1) == 24);

inline constexpr int MAX_COM_PORTS = 16;

// Configured ports, at most 16, each COM number once; the first NumComPorts count.
extern std::array<ComPortConfig, MAX_COM_PORTS> ComPortTable;
extern int NumComPorts;
// The COM number a new module receives.
extern int DefaultComPort;
// Library-wide flow-control mode 0..5, applied to every port opened.
extern int FlowControl;

struct OpenComEntry {
    BOOL open = FALSE;
    SerialHandle handle = -1;
};
// One entry per COM number 1..16 (index COM - 1). All modules on a COM number share it.
extern std::array<OpenComEntry, MAX_COM_PORTS> OpenComTable;

// Data bits a port can be set to, as the port dialog offers them.
bool DataBitsAccepted(int bits);
// Bits per second of a baud index; 0 for an index outside the build's table.
DWORD BaudRateOf(int index);
// The handle of an open COM number, -1 when it is not open or out of range.
SerialHandle ComHandle(int com);
// The port table's record of a COM number, or nullptr.
const ComPortConfig* FindPortConfig(int com);

// 1 when the port is open (also when it was already); 0 after telling the user.
int OpenCom(int com, const char* caption);
void CloseCom(int com);
// Closes the port and opens it again if its device is there, without a
// word to the user either way: the scheduler tries a port that went away
// again and again until it is back.
int TryReopenCom(int com);
void GetPortConfig(ComPortConfig* destination, int com);
int PutPortConfig(const ComPortConfig* record);
