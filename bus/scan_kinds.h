// Request kinds as one table: the command each kind sends, the first
// character its reply must have, and how the reply is decoded into the
// request's data. Which kinds a build has is the build's (BuildProfile).
#pragma once

#include "bus/framing.h"
#include "bus/scan.h"

#include <array>

enum ScanKind : int {
    REQ_READ_AI = 1,
    REQ_WRITE_AO = 2,
    REQ_READ_DI_AT3 = 3,
    REQ_WRITE_DO = 4,
    REQ_READ_DI_AT1 = 5,
    REQ_READ_DI16 = 6,
    REQ_READ_DIO = 7,
    REQ_READ_EVENT = 8,
    REQ_READ_COUNTER = 9,
    REQ_READ_DIO_AT4 = 10,
    REQ_WRITE_DO_T16 = 11,
    REQ_READ_DI32 = 12,
    REQ_WRITE_DO_T24 = 13,
    REQ_READ_AO_DI = 14,
    REQ_WRITE_EXCITATION = 15,
    REQ_WRITE_DO1X = 16,
    REQ_WRITE_DO0X = 17,
    REQ_READ_EVENT_KR2085 = 18,
    REQ_WRITE_AO_CH = 19,
    REQ_READ_EVENT_KR2027 = 21,
    REQ_READ_DI16_KR2049I = 22,
    REQ_WRITE_DO_AT16_KR2076O = 23,
    REQ_WRITE_DO_AT16 = 24,
    REQ_WRITE_DO4 = 25,
    REQ_READ_DIO_AT3 = 26,
    REQ_WRITE_SLOT_DO = 27,
    REQ_WRITE_SLOT_DO16 = 28,
    // The 3K build's own slot kinds (bus/scan_slots.h adds them).
    REQ_WRITE_SLOT_DO16_HI = 29,
    REQ_READ_SLOT_DI16 = 30,
    REQ_READ_SLOT_DI16_HI = 31,
    REQ_READ_SLOT_DI8 = 32,
    REQ_READ_SLOT_AI = 33,
    REQ_WRITE_SLOT_AO = 34,
};

inline constexpr int SCAN_COMMAND_SIZE = 40;

// What a command text takes after the module address.
enum class CommandValues {
    None,
    Byte,        // the data byte
    LowBits,     // the data byte's two low bits, which are stored back
    Word,        // the data word
    Bytes3,      // data bytes 0, 1 and 2
    Float,       // the float value, as a double
    SlotByte,    // the slot, then the data byte
    Slot,        // the slot
    SlotChannel, // the slot, then the channel
    // A half of a slot card's output word, the other half as the card holds it:
    SlotKeptWord, // the slot, the kept half (outputs 16 to 31), the data word
    SlotWordKept, // the slot, the data word, the kept half (outputs 0 to 15)
};

// Four hex digits of a slot card's read-back, or empty before it.
using KeptHalf = std::array<char, 5>;

// A kind's row: its command, the first character its reply must have, and
// how the reply is decoded into the request's data.
struct ScanKindRow {
    int kind;
    // A printf text taking the address and then `values`, or `format` for a
    // kind with rules of its own: COMRES_OK with the command, or the result
    // that ends the request.
    const char* text = nullptr;
    CommandValues values = CommandValues::None;
    ComResult (*format)(const ScanRequest& request, char (&command)[SCAN_COMMAND_SIZE]) = nullptr;
    // The reply's first character; `replyOf` instead where the Brand decides.
    char reply = '>';
    char (*replyOf)() = nullptr;
    // Into the data; false when the reply's characters where the kind reads
    // are not of its form (a wrong reply). None for writes: their reply only
    // confirms.
    bool (*decode)(const ScanRequest& request, char* reply) = nullptr;
    // Kinds that read the card first: where its reply's kept half begins.
    int keptFrom = 0;
};

// The row of a kind this build has (1 to the build's lastScanKind), or null.
const ScanKindRow* FindScanKind(int kind);

// The scheduler's steps by the request's row. A kind that writes one half of
// a 32-channel slot card reads the card first ("@AASn") and keeps the other
// half from the reply: '>', outputs 16 to 31 in characters 1 to 4 and
// outputs 0 to 15 in characters 5 to 8 (false for any other reply).
bool ReadsBackFirst(const ScanRequest& request);
void FormatReadBack(const ScanRequest& request, char (&command)[SCAN_COMMAND_SIZE]);
bool KeepReadBack(const ScanRequest& request, const char* reply, KeptHalf& kept);
// COMRES_OK, or COMRES_FAILED: no command (a value it cannot carry, a kind
// the build lacks, a half-card write without its read-back).
ComResult FormatScanCommand(const ScanRequest& request, const KeptHalf& kept,
                            char (&command)[SCAN_COMMAND_SIZE]);
char ExpectedReply(const ScanRequest& request);
bool DecodeScanReply(const ScanRequest& request, char* reply);
