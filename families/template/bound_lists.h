// The frame's side of the lists bound to a family's int field (BoundList in
// family.h): it fills them, stores a choice and refuses, at start, a
// worksheet value that no list entry has.
#pragma once

#include "families/template/family.h"

namespace tmpl {

// The dialog's part: fill the module-wide lists when it opens (and the
// per-channel ones filled without a channel, with nothing selected), the
// channel's lists when a channel is shown, and take a choice. ListCommand
// answers false for a control that is no bound list.
void FillModuleLists(const FamilyDesc& family, HWND dialog, void* work);
void FillChannelLists(const FamilyDesc& family, HWND dialog, void* work, int channel);
bool ListCommand(const FamilyDesc& family, HWND dialog, void* work, int id, int code);

// The start's part: the first bound field whose worksheet value no entry
// that applies has (per-channel lists: the channels in use; a locked list
// checks nothing), with the codes the entries have, else none.
Refusal CheckListFields(const FamilyDesc& family, const void* settings, WORD usedChannels);

} // namespace tmpl
