// The settings dialog's side of the channel bar: its set-up from the working
// copy, and what clicks on its buttons do under the family's ChannelBar rule.
#include "families/template/dialog_session.h"
#include "families/template/services.h"
#include "host/hostapi.h"
#include "platform/dialog.h"
#include "platform/ui.h"
#include "resources/frame_ids.h"

#include <algorithm>
#include <utility>

namespace tmpl::dialog {

namespace {

HWND ChannelButton(HWND dialog, unsigned channel) {
    return GetDlgItem(dialog, IDC_CHBAR_FIRST + static_cast<int>(channel));
}
void SetButtonState(HWND dialog, unsigned channel, WORD state) {
    if (HWND button = ChannelButton(dialog, channel))
        SendMessage(button, CHBAR_SETSTATE, state, 0);
}
unsigned ButtonIndex(WPARAM button) {
    return static_cast<unsigned>(GetDlgCtrlID(reinterpret_cast<HWND>(button)) - IDC_CHBAR_FIRST);
}

ChannelBar Rule() {
    return ChannelBarRule(*session.family);
}
bool MaskRule() {
    return Rule() != ChannelBar::Count;
}
// Whether Ctrl with a double-click switches every channel up to the clicked one.
bool CtrlRanges() {
    return Rule() != ChannelBar::MaskPlain && Rule() != ChannelBar::MaskOffOnly;
}

// The focus goes back to the module name, but help stays on the channel
// bar: the name field's focus report must not take its place.
void FocusToNameAfterChannelBar(HWND dialog) {
    FocusTo(dialog, IDC_MODULE_NAME);
    session.helpFocusId = IDC_CHBAR_FIRST;
}
void HelpToBarAfterDoubleClick() {
    if (Rule() != ChannelBar::MaskPlain)
        session.helpFocusId = IDC_CHBAR_FIRST;
}

int ButtonCount() {
    const FamilyDesc& family = *session.family;
    return family.hooks.barButtons ? family.hooks.barButtons(family, CurrentModule())
                                   : BarButtons(family);
}

// Buttons from the mask: the first channel in use is current.
void SetUpFromMask(HWND dialog, unsigned n) {
    const WORD mask = WorkMask();
    ChannelBarState = ChannelBarStateRecord{n, 0, kNoChannel};
    for (unsigned i = 0; i < n; ++i)
        if (mask & (1u << i)) {
            ++ChannelBarState.active;
            if (ChannelBarState.current == kNoChannel)
                ChannelBarState.current = i;
        }
    for (unsigned i = 0; i < kMaxChannels; ++i) {
        WORD state = i >= n                         ? CHBTN_UNAVAILABLE
                     : i == ChannelBarState.current ? CHBTN_CURRENT
                     : (mask & (1u << i)) != 0      ? CHBTN_ON
                                                    : CHBTN_OFF;
        SetButtonState(dialog, i, state);
    }
}

// Buttons from the module's channel count: the first channels are in use,
// the first one current, and the less and more buttons change the count.
void SetUpFromCount(HWND dialog, unsigned n) {
    const int channels = ChannelCount(*session.family, CurrentModule());
    ChannelBarState = ChannelBarStateRecord{n, std::clamp<unsigned>(channels, 0, n), 0};
    InitChannelBar(dialog);
    for (unsigned i = n; i < kMaxChannels; ++i)
        SetButtonState(dialog, i, CHBTN_UNAVAILABLE);
}

// Switches channels first..last (either order) on or off in the mask and the bar.
void SetChannelRange(HWND dialog, unsigned from, unsigned to, bool on) {
    if (from > to)
        std::swap(from, to);
    WORD mask = WorkMask();
    for (unsigned i = from; i <= to; ++i) {
        const WORD bit = static_cast<WORD>(1u << i);
        if (on && !(mask & bit))
            ++ChannelBarState.active;
        if (!on && (mask & bit))
            --ChannelBarState.active;
        mask = on ? (mask | bit) : (mask & ~bit);
        SetButtonState(dialog, i, on ? CHBTN_ON : CHBTN_OFF);
    }
    SetWorkMask(mask);
}

void MakeCurrent(HWND dialog, unsigned channel) {
    SetButtonState(dialog, channel, CHBTN_CURRENT);
    ChannelBarState.current = channel;
    ShowChannelFields(dialog, channel);
}

// The current channel gives way to another one.
void LeaveCurrent(HWND dialog) {
    if (ChannelBarState.current == kNoChannel)
        return;
    SendMessage(ChannelButton(dialog, ChannelBarState.current), CHBAR_DESELECT, 0, 0);
    SaveChannelFields(dialog, ChannelBarState.current);
}

// A double-click with the left button switches channels on: an off channel
// alone, or with Ctrl every channel from the current one to the clicked one.
void ChannelsOn(HWND dialog, unsigned clicked, WORD state, bool ctrl) {
    const unsigned previous = ChannelBarState.current;
    ctrl = ctrl && CtrlRanges();
    if (Rule() == ChannelBar::MaskOffOnly)
        return;
    if (Rule() == ChannelBar::MaskFromOff) {
        if (state != CHBTN_OFF)
            return;
        LeaveCurrent(dialog);
        if (ctrl && previous != kNoChannel)
            SetChannelRange(dialog, previous, clicked, true);
        SetChannelRange(dialog, clicked, clicked, true);
        MakeCurrent(dialog, clicked);
    } else if (!ctrl && state == CHBTN_OFF) {
        LeaveCurrent(dialog);
        SetChannelRange(dialog, clicked, clicked, true);
        MakeCurrent(dialog, clicked);
    } else if (ctrl && previous != kNoChannel) {
        SaveChannelFields(dialog, previous);
        SetChannelRange(dialog, previous, clicked, true);
        MakeCurrent(dialog, clicked);
    }
    HelpToBarAfterDoubleClick();
}

// A double-click with the right button switches channels off: the clicked
// one, or with Ctrl every channel from the current one to the clicked one.
void ChannelsOff(HWND dialog, unsigned clicked, WORD state, bool ctrl) {
    ctrl = ctrl && CtrlRanges();
    if (!ctrl && (state == CHBTN_CURRENT || state == CHBTN_ON)) {
        if (clicked == ChannelBarState.current) {
            SaveChannelFields(dialog, ChannelBarState.current);
            ChannelBarState.current = kNoChannel;
        }
        SetChannelRange(dialog, clicked, clicked, false);
    } else if (ctrl && ChannelBarState.current != kNoChannel) {
        SetChannelRange(dialog, ChannelBarState.current, clicked, false);
        SaveChannelFields(dialog, ChannelBarState.current);
        ChannelBarState.current = kNoChannel;
    }
}

} // namespace

bool SetUpChannelBar(HWND dialog) {
    const int n = ButtonCount();
    if (n < 1 || n > kMaxChannels) {
        HOST_INTERNAL_ERROR("Number of channels");
        return false;
    }
    if (MaskRule())
        SetUpFromMask(dialog, static_cast<unsigned>(n));
    else
        SetUpFromCount(dialog, static_cast<unsigned>(n));
    return true;
}

bool LessMore(HWND dialog, int id) {
    // A bar of switched channels changes only by its buttons.
    if (Rule() != ChannelBar::Mask && Rule() != ChannelBar::Count)
        return false;
    SaveChannelFields(dialog, ChannelBarState.current);
    ChannelBarLessMore(dialog, id);
    ShowChannelFields(dialog, ChannelBarState.current);
    FocusToNameAfterChannelBar(dialog);
    return true;
}

BOOL ChannelBarMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case CHBAR_LDOWN:
        if (lParam == CHBTN_ON) {
            SaveChannelFields(dialog, ChannelBarState.current);
            ChannelBarSelect(dialog, reinterpret_cast<HWND>(wParam));
            ShowChannelFields(dialog, ChannelBarState.current);
        }
        FocusToNameAfterChannelBar(dialog);
        return TRUE;
    case CHBAR_LDBLCLK:
    case CHBAR_RDBLCLK: {
        if (!MaskRule())
            return FALSE; // the count changes only by less and more
        const unsigned clicked = ButtonIndex(wParam);
        if (clicked >= ChannelBarState.buttons)
            return FALSE;
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        if (message == CHBAR_LDBLCLK)
            ChannelsOn(dialog, clicked, static_cast<WORD>(lParam), ctrl);
        else
            ChannelsOff(dialog, clicked, static_cast<WORD>(lParam), ctrl);
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace tmpl::dialog
