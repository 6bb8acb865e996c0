#include "families/template/bound_lists.h"

#include "families/template/services.h"
#include "platform/resources.h"

#include <cstdio>

namespace tmpl {

namespace {

int32_t& FieldOf(const BoundList& list, void* settings, int channel) {
    auto* bytes = static_cast<unsigned char*>(settings) + list.field.offset;
    return reinterpret_cast<int32_t*>(bytes)[list.perChannel ? channel : 0];
}

bool Offered(const ListChoice& choice) {
    return choice.brands.Has(Brand);
}

// The list's entries under the current Brand, in order: the entry's index of a code.
int EntryOf(const BoundList& list, int code) {
    int entry = 0;
    for (const ListChoice& choice : list.choices) {
        if (!Offered(choice))
            continue;
        if (choice.code == code)
            return entry;
        ++entry;
    }
    return -1;
}
const ListChoice* ChoiceAt(const BoundList& list, int entry) {
    for (const ListChoice& choice : list.choices)
        if (Offered(choice) && entry-- == 0)
            return &choice;
    return nullptr;
}

void Fill(const BoundList& list, HWND dialog, int code) {
    SendDlgItemMessage(dialog, list.control, CB_RESETCONTENT, 0, 0);
    for (const ListChoice& choice : list.choices) {
        if (!Offered(choice))
            continue;
        char text[64] = "";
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
    const int entry = EntryOf(list, code);
    if (entry >= 0)
        SendDlgItemMessage(dialog, list.control, CB_SETCURSEL, entry, 0);
}

void SetUnit(const FamilyDesc& family, void* work, int channel, const char* unit) {
    StandardView s = View(family.layout, work);
    if (s.HasSlot(channel))
        std::snprintf(s.Unit[channel], kUnitWidth, "%s", unit);
}

// The record's field name, as the field table names it: "Family.Range" is "Range".
const char* FieldName(const FieldRef& field) {
    const char* name = field.member;
    for (const char* c = field.member; *c; ++c)
        if (*c == '.')
            name = c + 1;
    return name;
}

} // namespace

void FillModuleLists(const FamilyDesc& family, HWND dialog, void* work) {
    for (const BoundList& list : family.lists)
        if (!list.perChannel)
            Fill(list, dialog, FieldOf(list, work, 0));
}

void FillChannelLists(const FamilyDesc& family, HWND dialog, void* work, int channel) {
    for (const BoundList& list : family.lists)
        if (list.perChannel && channel >= 0 && channel < kMaxChannels)
            Fill(list, dialog, FieldOf(list, work, channel));
}

bool ListCommand(const FamilyDesc& family, HWND dialog, void* work, int id, int code) {
    for (const BoundList& list : family.lists) {
        if (list.control != id)
            continue;
        const unsigned channel = CurrentChannel();
        if (code != CBN_SELCHANGE || (list.perChannel && channel >= kMaxChannels))
            return true;
        const LRESULT entry = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
        const ListChoice* choice = entry < 0 ? nullptr : ChoiceAt(list, static_cast<int>(entry));
        if (!choice)
            return true;
        // What was typed for the current channel stays when its fields are shown again.
        SaveChannelFields(dialog, channel);
        FieldOf(list, work, static_cast<int>(channel)) = choice->code;
        if (choice->unit) {
            if (list.perChannel)
                SetUnit(family, work, static_cast<int>(channel), choice->unit);
            else
                for (int c = 0; c < list.unitChannels; ++c)
                    SetUnit(family, work, c, choice->unit);
        }
        ShowChannelFields(dialog, channel);
        return true;
    }
    return false;
}

const char* CheckListFields(const FamilyDesc& family, const void* settings, WORD usedChannels) {
    void* record = const_cast<void*>(settings);
    for (const BoundList& list : family.lists) {
        const int channels = list.perChannel ? kMaxChannels : 1;
        for (int channel = 0; channel < channels; ++channel) {
            if (list.perChannel && !(usedChannels & (1u << channel)))
                continue;
            if (EntryOf(list, FieldOf(list, record, channel)) < 0)
                return FieldName(list.field);
        }
    }
    return nullptr;
}

} // namespace tmpl
