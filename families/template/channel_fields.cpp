// The current channel's fields in the settings dialog: name and unit, the
// copy box of the families whose channels may take their source's name, and
// the copies of a channel's name to the others (messages 1031 and 1032).
#include "families/template/bound_lists.h"
#include "families/template/dialog_session.h"
#include "families/template/services.h"
#include "host/hostapi.h"
#include "platform/dialog.h"
#include "resources/frame_ids.h"

#include <cstring>

namespace tmpl {

namespace {

using dialog::session;
using dialog::Work;

bool HasCopyBox() {
    return session.family->copyBox != CopyBox::None;
}
// A channel that takes its source's name keeps what the dialog shows.
bool TakesSourceName(unsigned channel) {
    const StandardView w = Work();
    return HasCopyBox() && w.HasCopyFlag(static_cast<int>(channel)) && w.Copy_Channel_Name[channel];
}

void ShowCopyBox(HWND dialog, unsigned channel) {
    const bool copies = TakesSourceName(channel);
    EnableWindow(GetDlgItem(dialog, IDC_CHANNEL_NAME), copies ? FALSE : TRUE);
    switch (session.family->copyBox) {
    case CopyBox::ShowsOwnName:
        CheckDlgButton(dialog, IDC_COPY_NAME, copies ? BST_UNCHECKED : BST_CHECKED);
        break;
    case CopyBox::ShowsCopyFlag:
        CheckDlgButton(dialog, IDC_COPY_NAME, copies ? BST_CHECKED : BST_UNCHECKED);
        break;
    case CopyBox::LeftAlone:
    case CopyBox::None:
        break;
    }
}

// The unit the dialog edits for the channel, or null when the record has none.
char* UnitOf(unsigned channel) {
    const FamilyDesc& family = *session.family;
    StandardView w = Work();
    const int slot = family.hooks.unitSlot
                         ? family.hooks.unitSlot(family, session.work, static_cast<int>(channel))
                         : static_cast<int>(channel);
    return w.HasSlot(slot) ? w.Unit[slot] : nullptr;
}

} // namespace

void SaveChannelFields(HWND dialog, unsigned channel) {
    if (!session.work || !dialog::InFieldRange(channel))
        return;
    StandardView w = Work();
    if (!TakesSourceName(channel))
        GetDlgItemText(dialog, IDC_CHANNEL_NAME, w.Channel_Name[channel], kChannelNameEdited + 1);
    if (char* unit = UnitOf(channel))
        GetDlgItemText(dialog, IDC_UNIT, unit, kUnitWidth);
    const FamilyDesc& family = *session.family;
    if (family.hooks.saveChannel)
        family.hooks.saveChannel(family, dialog, session.work, static_cast<int>(channel));
}

void ShowChannelFields(HWND dialog, unsigned channel) {
    if (!session.work || !dialog::InFieldRange(channel))
        return;
    StandardView w = Work();
    const FamilyDesc& family = *session.family;
    SetDlgItemText(dialog, IDC_CHANNEL_NAME, w.Channel_Name[channel]);
    if (const char* unit = UnitOf(channel))
        Host.FillUnitList(dialog, IDC_UNIT, unit);
    if (w.Module_Addresses.size() > 1)
        dialog::FillAddressList(dialog, channel);
    FillChannelLists(family, dialog, session.work, static_cast<int>(channel));
    if (family.hooks.showChannel)
        family.hooks.showChannel(family, dialog, session.work, static_cast<int>(channel));
    if (HasCopyBox())
        ShowCopyBox(dialog, channel);
}

namespace dialog {

void CopyBoxClicked(HWND dialog) {
    const unsigned current = ChannelBarState.current;
    if (!InFieldRange(current) || !Work().HasCopyFlag(static_cast<int>(current)))
        return;
    SaveChannelFields(dialog, current);
    BOOL& flag = Work().Copy_Channel_Name[current];
    flag = flag ? FALSE : TRUE;
    ShowChannelFields(dialog, current);
    session.helpFocusId = IDC_COPY_NAME;
}

// The current channel's name, and its copy flag where the dialog has a copy
// box, to the other active channels: 1031 copies what had the focus last.
void CopyCurrentName(HWND dialog, bool onlyAfterFocus) {
    const unsigned current = ChannelBarState.current;
    if (!InFieldRange(current))
        return;
    SaveChannelFields(dialog, current);
    if (!onlyAfterFocus)
        ShowChannelFields(dialog, current);
    const bool name = !onlyAfterFocus || session.helpFocusId == IDC_CHANNEL_NAME;
    const bool flag = HasCopyBox() && (!onlyAfterFocus || session.helpFocusId == IDC_COPY_NAME);
    StandardView w = Work();
    const bool byMask = session.family->copiesToMask && w.Channel_Mask;
    const unsigned last = byMask ? kMaxChannels : ChannelBarState.active;
    for (unsigned i = 0; i < last && InFieldRange(i); ++i) {
        if (i == current || (byMask && !(*w.Channel_Mask & (1u << i))))
            continue;
        if (name)
            std::memcpy(w.Channel_Name[i], w.Channel_Name[current], kChannelNameWidth);
        if (flag && w.HasCopyFlag(static_cast<int>(i)) && w.HasCopyFlag(static_cast<int>(current)))
            w.Copy_Channel_Name[i] = w.Copy_Channel_Name[current];
    }
    if (onlyAfterFocus)
        ShowChannelFields(dialog, current);
}

} // namespace dialog

} // namespace tmpl
