#include "families/analog/kr2054.h"

#include "families/analog/input_type.h"
#include "platform/dialog.h"
#include "platform/resources.h"

#include <cstdio>
#include <cstring>

namespace kr2054 {

namespace {

constexpr int IDC_TYPE = 1053;
constexpr int IDS_TYPE_LETTER = 1200; // "Type %c"
constexpr int kFirstThermocouple = 14;
constexpr const char* kRanges[] = {"\xB1"
                                   "15 mV",
                                   "\xB1"
                                   "50 mV",
                                   "\xB1"
                                   "100 mV",
                                   "\xB1"
                                   "500 mV",
                                   "\xB1"
                                   "1 V",
                                   "\xB1"
                                   "2.5 V",
                                   "\xB1"
                                   "20 mA"};
constexpr int kRangeCount = std::size(kRanges);

int ThermocoupleCount(const tmpl::FamilyDesc& family) {
    return static_cast<int>(std::strlen(static_cast<const TypeList*>(family.data)->letters));
}

bool KnownType(const tmpl::FamilyDesc& family, int code) {
    return (code >= 0 && code < kRangeCount) ||
           (code >= kFirstThermocouple && code < kFirstThermocouple + ThermocoupleCount(family));
}

// The default Brand lists only the thermocouples; the others list the
// ranges first.
bool ListsRanges() {
    return Brand != BRAND_DEFAULT;
}

int CodeOfEntry(int entry) {
    if (!ListsRanges())
        return kFirstThermocouple + entry;
    return entry < kRangeCount ? entry : entry - kRangeCount + kFirstThermocouple;
}

int EntryOfCode(int code) {
    if (code >= kFirstThermocouple)
        return code - kFirstThermocouple + (ListsRanges() ? kRangeCount : 0);
    return ListsRanges() ? code : -1;
}

} // namespace

void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    tmpl::SettingsOf<Settings>(settings).Family.TC_Type = kFirstThermocouple;
}

const char* CheckSettings(const tmpl::FamilyDesc& family, const void* settings) {
    if (!KnownType(family, static_cast<const Settings*>(settings)->Family.TC_Type))
        return "TC_Type";
    return analog::CheckBaudRate(family, settings);
}

int Configure(const tmpl::StartContext& start) {
    return analog::ConfigureInputType(start,
                                      tmpl::SettingsOf<Settings>(start.settings).Family.TC_Type);
}

void DialogInit(const tmpl::FamilyDesc& family, HWND dialog, void* work) {
    auto add = [&](const char* text) {
        SendDlgItemMessage(dialog, IDC_TYPE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    };
    if (ListsRanges())
        for (const char* range : kRanges)
            add(range);
    char format[32] = "";
    LoadString(LibraryInstance, IDS_TYPE_LETTER, format, sizeof format);
    for (const char* letter = static_cast<const TypeList*>(family.data)->letters; *letter;
         ++letter) {
        char text[40];
        std::snprintf(text, sizeof text, format, *letter);
        add(text);
    }
    const int code = tmpl::SettingsOf<Settings>(work).Family.TC_Type;
    if (KnownType(family, code))
        SendDlgItemMessage(dialog, IDC_TYPE, CB_SETCURSEL, EntryOfCode(code), 0);
}

bool DialogCommand(const tmpl::FamilyDesc&, HWND dialog, void* work, int id, int code) {
    if (id != IDC_TYPE)
        return false;
    const LRESULT entry = SendDlgItemMessage(dialog, IDC_TYPE, CB_GETCURSEL, 0, 0);
    if (code == CBN_SELCHANGE && entry >= 0)
        tmpl::SettingsOf<Settings>(work).Family.TC_Type = CodeOfEntry(static_cast<int>(entry));
    return true;
}

} // namespace kr2054

TMPL_ENTRY_POINTS(Kr2054, kr2054::kFamily)
