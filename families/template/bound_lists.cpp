/*
 * Binds combo boxes in the settings dialog to int fields of the family's record: it fills them,
 * stores the chosen code and checks values before start. A list's entries are either its fixed
 * choices or those its choicesFor returns, which may also lock the list. Only choices whose brands
 * include the current Brand count, so EntryOf and ChoiceAt map between codes and combo-box
 * positions the same way Fill builds them. ListCommand saves the channel's typed fields, stores
 * the code and units, refills module-wide dependent lists, then shows the channel again.
 */
#include "families/template/bound_lists.h"

#include "families/template/services.h"
#include "platform/resources.h"

#include <cstdio>
#include <vector>

namespace tmpl {

namespace {

// A module-wide list always uses element 0 of its field, whatever channel is passed. A per-channel
// list uses the channel's own element.
int32_t& FieldOf(const BoundList& list, void* settings, int channel) {
    return FieldAt(list.field, settings, list.perChannel ? channel : 0);
}
int32_t FieldOf(const BoundList& list, const void* settings, int channel) {
    // Constness is cast away only to share the lookup; the value is returned by copy, so nothing
    // is written.
    return FieldOf(list, const_cast<void*>(settings), channel);
}

bool Offered(const ListChoice& choice) {
    return choice.brands.Has(Brand);
}

// The entries that apply to one element of the list's field in this record.
ListEntries EntriesOf(const FamilyDesc& family, const BoundList& list, const void* settings,
                      int channel) {
    if (!list.choicesFor)
        return ListEntries{list.choices};
    return list.choicesFor(family, settings, list.perChannel ? channel : 0);
}

// The list's entries under the current Brand, in order: the entry's index of a code.
int EntryOf(std::span<const ListChoice> choices, int code) {
    // Only offered choices advance the count, so the result is the combo-box position Fill gave
    // the code. For example, with codes 5 (not offered), 7 and 9, code 9 gives entry 1. A code
    // that no offered choice has gives -1.
    int entry = 0;
    for (const ListChoice& choice : choices) {
        if (!Offered(choice))
            continue;
        if (choice.code == code)
            return entry;
        ++entry;
    }
    return -1;
}
// Inverse of EntryOf: the post-decrement reaches zero on the entry-th offered choice, counting
// from 0.
const ListChoice* ChoiceAt(std::span<const ListChoice> choices, int entry) {
    for (const ListChoice& choice : choices)
        if (Offered(choice) && entry-- == 0)
            return &choice;
    return nullptr;
}

bool LockedWhileRunning(const FamilyDesc& family, int control) {
    // Listed hardware controls stay disabled only while an experiment runs.
    if (!bExperimentIsRunning)
        return false;
    for (int id : family.hardwareControls)
        if (id == control)
            return true;
    return false;
}

// The list's entries for `channel`, with the field's entry selected unless
// `select` is false.
void Fill(const FamilyDesc& family, const BoundList& list, HWND dialog, const void* work,
          int channel, bool select = true) {
    const ListEntries entries = EntriesOf(family, list, work, channel);
    SendDlgItemMessage(dialog, list.control, CB_RESETCONTENT, 0, 0);
    for (const ListChoice& choice : entries.choices) {
        if (!Offered(choice))
            continue;
        char text[64] = "";
        // A literal text is copied as is. Otherwise the resource string is used as a printf format
        // when the choice has a letter.
        if (choice.text) {
            std::snprintf(text, sizeof text, "%s", choice.text);
        } else {
            char format[64] = "";
            LoadString(LibraryInstance, static_cast<UINT>(choice.textId), format, sizeof format);
            if (choice.letter)
                std::snprintf(text, sizeof text, format, choice.letter);
            else
                std::snprintf(text, sizeof text, "%s", format);
        }
        SendDlgItemMessage(dialog, list.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // A locked list shows its first entry. Entry -1 (not selecting, or a code no entry has) leaves
    // the box with no selection.
    const int entry = !select          ? -1
                      : entries.locked ? 0
                                       : EntryOf(entries.choices, FieldOf(list, work, channel));
    if (entry >= 0)
        SendDlgItemMessage(dialog, list.control, CB_SETCURSEL, entry, 0);
    // Only lists with computed entries are enabled or disabled here; lists with fixed choices keep
    // their window state.
    if (list.choicesFor)
        EnableWindow(GetDlgItem(dialog, list.control),
                     entries.locked || LockedWhileRunning(family, list.control) ? FALSE : TRUE);
}

// Lists whose entries follow other fields, after one of those changed; a
// per-channel one follows when its channel is shown again.
void RefillDependentLists(const FamilyDesc& family, HWND dialog, const void* work) {
    for (const BoundList& list : family.lists)
        if (list.choicesFor && !list.perChannel)
            Fill(family, list, dialog, work, 0);
}

void SetUnit(const FamilyDesc& family, void* work, int channel, const char* unit) {
    // Nothing is written when the record has no unit slot for the channel; longer units are
    // truncated to kUnitWidth.
    StandardView s = View(family.layout, work);
    if (s.HasSlot(channel))
        std::snprintf(s.Unit[channel], kUnitWidth, "%s", unit);
}

// The record's field name, as the field table names it: "Family.Range" is "Range".
const char* FieldName(const FieldRef& field) {
    const char* name = field.member;
    // The text after the last dot wins; a name with no dot is returned whole.
    for (const char* c = field.member; *c; ++c)
        if (*c == '.')
            name = c + 1;
    return name;
}

} // namespace

void FillModuleLists(const FamilyDesc& family, HWND dialog, void* work) {
    for (const BoundList& list : family.lists)
        if (!list.perChannel)
            Fill(family, list, dialog, work, 0);
        else if (list.filledWithoutChannel && !list.choicesFor)
            Fill(family, list, dialog, work, 0, false); // the current channel's selects later
}

void FillChannelLists(const FamilyDesc& family, HWND dialog, void* work, int channel) {
    // A negative or too-large channel, such as no current channel, fills nothing.
    for (const BoundList& list : family.lists)
        if (list.perChannel && channel >= 0 && channel < kMaxChannels)
            Fill(family, list, dialog, work, channel);
}

bool ListCommand(const FamilyDesc& family, HWND dialog, void* work, int id, int code) {
    for (const BoundList& list : family.lists) {
        if (list.control != id)
            continue;
        const unsigned channel = CurrentChannel();
        // Other notifications are still claimed as handled. A per-channel list with no valid
        // current channel changes nothing.
        if (code != CBN_SELCHANGE || (list.perChannel && channel >= kMaxChannels))
            return true;
        const ListEntries entries = EntriesOf(family, list, work, static_cast<int>(channel));
        const LRESULT entry = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
        // With no selection or a locked list, nothing is stored.
        const ListChoice* choice = entry < 0 || entries.locked
                                       ? nullptr
                                       : ChoiceAt(entries.choices, static_cast<int>(entry));
        if (!choice)
            return true;
        // What was typed for the current channel stays when its fields are shown again.
        SaveChannelFields(dialog, channel);
        // Stored after the save, so the saved text does not overwrite the code. ShowChannelFields
        // below then refills this channel's lists against the new value.
        FieldOf(list, work, static_cast<int>(channel)) = choice->code;
        if (choice->unit) {
            if (list.perChannel)
                SetUnit(family, work, static_cast<int>(channel), choice->unit);
            else
                for (int c = 0; c < list.unitChannels; ++c)
                    SetUnit(family, work, c, choice->unit);
        }
        RefillDependentLists(family, dialog, work);
        ShowChannelFields(dialog, channel);
        return true;
    }
    return false;
}

Refusal CheckListFields(const FamilyDesc& family, const void* settings, WORD usedChannels) {
    for (const BoundList& list : family.lists) {
        // A module-wide list is checked once, at channel 0.
        const int channels = list.perChannel ? kMaxChannels : 1;
        for (int channel = 0; channel < channels; ++channel) {
            // Bit n of usedChannels marks channel n in use; unused channels may hold any value.
            if (list.perChannel && !(usedChannels & (1u << channel)))
                continue;
            const ListEntries entries = EntriesOf(family, list, settings, channel);
            const int32_t value = FieldOf(list, settings, channel);
            // A locked list accepts any value.
            if (entries.locked || EntryOf(entries.choices, value) >= 0)
                continue;
            std::vector<int> codes;
            for (const ListChoice& choice : entries.choices)
                if (Offered(choice))
                    codes.push_back(choice.code);
            const Refusal refusal = NoneOf(FieldName(list.field), value, codes);
            // A per-channel refusal is tied to its channel through At.
            return list.perChannel ? refusal.At(channel) : refusal;
        }
    }
    return {};
}

} // namespace tmpl
