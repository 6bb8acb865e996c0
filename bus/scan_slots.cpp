/*
 * Queues one slot-card request per function by passing its kind, port, controller address, slot,
 * channel and the caller's data pointer to ScanAddSlotRequest, and returns that call's result
 * unchanged. The digital kinds have no channel and pass -1.
 */
#include "bus/scan_slots.h"

#include "bus/scan_kinds.h"

// The scheduler reads the card back first, so outputs 0 to 15 are written as the card reports
// them.
int ScanAddWriteSlotDo16Hi(int com, int address, int slot, WORD* data, BOOL checksum) {
    return ScanAddSlotRequest(REQ_WRITE_SLOT_DO16_HI, com, address, slot, -1, data, checksum);
}
int ScanAddReadSlotDi16(int com, int address, int slot, WORD* data, BOOL checksum) {
    return ScanAddSlotRequest(REQ_READ_SLOT_DI16, com, address, slot, -1, data, checksum);
}
int ScanAddReadSlotDi16Hi(int com, int address, int slot, WORD* data, BOOL checksum) {
    return ScanAddSlotRequest(REQ_READ_SLOT_DI16_HI, com, address, slot, -1, data, checksum);
}
int ScanAddReadSlotDi8(int com, int address, int slot, BYTE* data, BOOL checksum) {
    return ScanAddSlotRequest(REQ_READ_SLOT_DI8, com, address, slot, -1, data, checksum);
}
// Only the analog kinds pass the caller's channel.
int ScanAddReadSlotAi(int com, int address, int slot, int channel, float* data, BOOL checksum) {
    return ScanAddSlotRequest(REQ_READ_SLOT_AI, com, address, slot, channel, data, checksum);
}
int ScanAddWriteSlotAo(int com, int address, int slot, int channel, float* data, BOOL checksum) {
    return ScanAddSlotRequest(REQ_WRITE_SLOT_AO, com, address, slot, channel, data, checksum);
}
