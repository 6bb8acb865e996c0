// What a slot card adds to the frame: its requests carry the slot, the dialog
// lists the slots and its Test button tests the card in the slot. The frame
// calls these for every family; they act only on a record with Module_Slot.
#pragma once

#include "families/template/family.h"

namespace tmpl {

// The start's requests of a slot card, with the slot: one on the I/O state,
// or one per channel.
int AddSlotRequests(const StartContext& start);

// The slot list: the slots from LowestModuleAddress to 7, the record's one
// selected. SlotListCommand: true when the command was the slot list's.
void FillSlotList(HWND dialog, const StandardView& work);
bool SlotListCommand(HWND dialog, const StandardView& work, int id, int code);

// The Test button: the module at the record's address, or the card in its slot.
void TestModuleOrCard(const FamilyDesc& family, const StandardView& work);

} // namespace tmpl
