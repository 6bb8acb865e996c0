/*
 * Registers a slot card's bus requests at start, fills and reads the dialog's slot list, and picks
 * the Test call. AddSlotRequests asks the family's state request once, keeping its handle in the
 * module's run-time record, or asks one channel request per driven channel, each with that
 * channel's address and the slot. The list's index is the slot minus LowestModuleAddress.
 */
#include "families/template/slot_card.h"

#include "bus/scan_slots.h"
#include "families/template/services.h"
#include "host/hostapi.h"
#include "resources/frame_ids.h"

#include <cstdio>

namespace tmpl {

namespace {

// The highest slot the dialog lists.
constexpr int kLastSlot = 7;

// A family with no state request is an internal error. A negative handle means the scan list
// refused the request.
int AddStateRequest(const StartContext& start, const StandardView& s) {
    BasicRuntime& rt = Runtime(start.module);
    const SlotStateRequestFn add = start.family.slotRequests.state;
    if (!add) {
        HOST_INTERNAL_ERROR("slot request");
        return 0;
    }
    rt.scanHandle = add(s.Port.Port_Number, s.Module_Address(), *s.Module_Slot,
                        &IoState(start.module), start.checksum);
    return rt.scanHandle >= 0;
}

} // namespace

int AddSlotRequests(const StartContext& start) {
    const StandardView s = View(start.family, start.module);
    if (start.family.requests == Requests::OnePerModule)
        return AddStateRequest(start, s);
    // A family without its own channel request reads through ScanAddReadSlotAi.
    const SlotChannelRequestFn add =
        start.family.slotRequests.channel ? start.family.slotRequests.channel : ScanAddReadSlotAi;
    for (int k = 0; k < ChannelCount(start.family, start.module); ++k) {
        auto* channel = static_cast<ChannelRuntime*>(start.module->channelRuntime[k]);
        const int hardware = HardwareChannel(start.family, start.module, k);
        if (!DrivesChannel(start.family, start.module, k)) {
            channel->scanHandle = -1; // its input's samples go nowhere
            continue;
        }
        channel->scanHandle = add(s.Port.Port_Number, s.AddressOf(hardware), *s.Module_Slot,
                                  hardware, &channel->value, start.checksum);
        // The first refused request ends the whole start. The handles set before it stay as they
        // are.
        if (channel->scanHandle < 0)
            return 0;
    }
    return 1;
}

void FillSlotList(HWND dialog, const StandardView& work) {
    if (!work.Module_Slot)
        return;
    SendDlgItemMessage(dialog, IDC_SLOT, CB_RESETCONTENT, 0, 0);
    for (int slot = LowestModuleAddress; slot <= kLastSlot; ++slot) {
        char text[12];
        std::snprintf(text, sizeof text, "%d", slot);
        SendDlgItemMessage(dialog, IDC_SLOT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    const int slot = *work.Module_Slot;
    // A stored slot outside the list leaves nothing selected. For example, slot
    // LowestModuleAddress+2 selects index 2.
    if (slot >= LowestModuleAddress && slot <= kLastSlot)
        SendDlgItemMessage(dialog, IDC_SLOT, CB_SETCURSEL, slot - LowestModuleAddress, 0);
}

bool SlotListCommand(HWND dialog, const StandardView& work, int id, int code) {
    if (!work.Module_Slot || id != IDC_SLOT)
        return false;
    if (code == CBN_SELCHANGE) {
        const LRESULT index = SendDlgItemMessage(dialog, IDC_SLOT, CB_GETCURSEL, 0, 0);
        // When nothing is selected, CB_GETCURSEL returns a negative value, so the slot is left
        // unchanged.
        if (index >= 0)
            *work.Module_Slot = LowestModuleAddress + static_cast<int>(index);
    }
    // Every other notification from the slot list is still claimed as handled.
    return true;
}

void TestModuleOrCard(const FamilyDesc& family, const StandardView& work) {
    if (work.Module_Slot)
        TestSlotModule(work.Port.Port_Number, work.Module_Address(), *work.Module_Slot,
                       TestModel(family));
    else
        TestModule(work.Port.Port_Number, work.Module_Address(), TestModel(family));
}

} // namespace tmpl
