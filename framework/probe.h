// Asking a module whether it uses checksums and which model it is, and the
// module test of the settings dialogs.
#pragma once

// 1: the module uses checksums, 2: it does not, 0: no usable answer.
int DetectChecksum(int com, int address);
// The model number; -2 for a number above 99999; 0 without a usable reply.
int ReadModuleName(int com, int address, int checksum);
// The model of the card in a slot (0..7) of a controller: "30" and its code.
int ReadSlotType(int com, int address, int slot, int checksum);
// Opens the port, probes the module and tells the user; 1 when it fits.
int TestModule(int com, int address, int expected);
int TestSlotModule(int com, int address, int slot, int expected);
