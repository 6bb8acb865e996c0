// Requests for the cards in the slots of a controller: the controller's
// address, then "S" and the slot. The 3K build's slot-card families use them;
// its profile gives the scheduler the kinds up to REQ_WRITE_SLOT_AO.
#pragma once

#include "bus/scan.h"

// Outputs 16 to 31 of a 32-channel output card, written with outputs 0 to 15
// as the card reports them.
int ScanAddWriteSlotDo16Hi(int com, int address, int slot, WORD* data, BOOL checksum);
// Inputs 0 to 15, or 16 to 31, of a 32-channel input card.
int ScanAddReadSlotDi16(int com, int address, int slot, WORD* data, BOOL checksum);
int ScanAddReadSlotDi16Hi(int com, int address, int slot, WORD* data, BOOL checksum);
// The inputs of an 8-channel input card.
int ScanAddReadSlotDi8(int com, int address, int slot, BYTE* data, BOOL checksum);
// One channel of an analog input or output card.
int ScanAddReadSlotAi(int com, int address, int slot, int channel, float* data, BOOL checksum);
int ScanAddWriteSlotAo(int com, int address, int slot, int channel, float* data, BOOL checksum);
