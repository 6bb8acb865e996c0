#include "families/analog/alarm_input.h"

#include "families/analog/input_type.h"
#include "families/template/services.h"
#include "host/hostapi.h"
#include "host/numtext.h"
#include "platform/dialog.h"
#include "platform/window.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace alarm_input {

namespace {

constexpr int IDC_ALARM_ON = 1130, IDC_ALARM_OFF = 1131;
constexpr int IDC_HIGH = 1132, IDC_LOW = 1133;
constexpr int IDC_HIGH_UNIT = 1134, IDC_LOW_UNIT = 1135;
constexpr int IDC_MOMENTARY = 1136, IDC_LATCH = 1137;
constexpr int kEditLostFocus = 512;
constexpr int kAlarmWaitMs = 2000;
constexpr int kLimitReplyLimit = 30;
constexpr double kUnknownLimit = -100000.0; // a limit the module did not tell: sent anew

enum Function { kAnalog, kOutput0, kOutput1, kInput, kCounter };

const AlarmFamily& DataOf(const tmpl::FamilyDesc& family) {
    return *static_cast<const AlarmFamily*>(family.data);
}
Fields& FieldsOf(void* settings) {
    return tmpl::SettingsOf<Settings>(settings).Family;
}
Runtime& Rt(const ModuleRecord* module) {
    return tmpl::RuntimeOf<Runtime>(module);
}

const Range* RangeOf(const tmpl::FamilyDesc& family, int code) {
    for (const Range& r : DataOf(family).ranges)
        if (r.choice.code == code)
            return &r;
    return nullptr;
}

// Within the range's bounds; a value that compares with nothing ends as the
// lower bound. A code outside the list leaves the limit as it is.
void ClampLimit(const tmpl::FamilyDesc& family, double& limit, int code) {
    const Range* r = RangeOf(family, code);
    if (!r)
        return;
    if (limit > r->high)
        limit = r->high;
    if (!(limit >= r->low))
        limit = r->low;
}

// The dialog's factor for a stored limit of the range.
double ShownScale(const tmpl::FamilyDesc& family, int code) {
    const int above = DataOf(family).milliAbove;
    return above && code > above ? 1000.0 : 1.0;
}

int Function(const tmpl::FamilyDesc& family, const ModuleRecord* module, int output) {
    return tmpl::ChannelOfConnection(tmpl::UsedChannels(family, module), output);
}

int Command(const tmpl::StartContext& start, char (&buffer)[40], int waitMs) {
    return tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, waitMs);
}

// The limit the module holds ('H' or 'L'); kUnknownLimit when it does not say.
double ReadLimit(const tmpl::StartContext& start, char which) {
    const tmpl::StandardView s = tmpl::View(start.family, start.module);
    char reply[kLimitReplyLimit + 1];
    std::snprintf(reply, sizeof reply, "@%02XR%c", s.Module_Address(), which);
    if (TransactCom(s.Port.Port_Number, reply, kLimitReplyLimit, start.checksum, 0) != COMRES_OK ||
        reply[0] != '!' || std::strlen(reply) < 4)
        return kUnknownLimit;
    return ParseValue(reply + 3);
}

// The limit as the HI and LO commands carry it: the range's own format under
// the Brands that have one, else the frame's value text. A limit of 100000
// or more, up or down, or no number, is +099999 or -099999 under every Brand.
bool LimitText(const tmpl::FamilyDesc& family, double limit, int code, char (&text)[24]) {
    if (!tmpl::BrandSet{BRAND_XX03, BRAND_QARL}.Has(Brand)) {
        std::snprintf(text, sizeof text, "%s", FormatAnalogValue(limit));
        return true;
    }
    const Range* r = RangeOf(family, code);
    if (!r || !r->format) {
        HOST_INTERNAL_ERROR("Unexpected Range Param");
        return false;
    }
    if (!(std::fabs(limit) < 100000.0))
        std::snprintf(text, sizeof text, "%s", FormatAnalogValue(limit));
    else
        std::snprintf(text, sizeof text, r->format, limit);
    return true;
}

// The limit written when the module holds another one.
int ConfigureLimit(const tmpl::StartContext& start, char which, const char* command, double limit) {
    if (NearlyEqual(ReadLimit(start, which), limit, 0.00001))
        return 1;
    const Fields& f = FieldsOf(start.settings);
    char text[24];
    if (!LimitText(start.family, limit, f.Range, text))
        return 0;
    char buffer[40];
    tmpl::FormatCommand(buffer, "@%02X%s%s",
                        tmpl::View(start.family, start.module).Module_Address(), command, text);
    return Command(start, buffer, kAlarmWaitMs);
}

// The module's alarm mode and limits, each written where it differs, then a
// latched alarm cleared; or the alarm switched off.
int ConfigureAlarm(const tmpl::StartContext& start) {
    const Fields& f = FieldsOf(start.settings);
    const int address = tmpl::View(start.family, start.module).Module_Address();
    char buffer[40];
    tmpl::FormatCommand(buffer, "@%02XDI", address);
    if (!Command(start, buffer, 0))
        return 0;
    const char mode = std::strlen(buffer) > 3 ? buffer[3] : '\0';
    if (!f.Alarm_On) {
        if (mode == '0')
            return 1;
        tmpl::FormatCommand(buffer, "@%02XDA", address);
        return Command(start, buffer, kAlarmWaitMs);
    }
    if (mode != (f.Alarm_Latched ? '2' : '1')) {
        tmpl::FormatCommand(buffer, "@%02XEA%c", address, f.Alarm_Latched ? 'L' : 'M');
        if (!Command(start, buffer, kAlarmWaitMs))
            return 0;
    }
    if (!ConfigureLimit(start, 'H', "HI", f.Alarm_High) ||
        !ConfigureLimit(start, 'L', "LO", f.Alarm_Low))
        return 0;
    tmpl::FormatCommand(buffer, "@%02XCA", address);
    return Command(start, buffer, 0);
}

} // namespace

void SetDefaults(const tmpl::FamilyDesc& family, void* settings) {
    Fields& f = FieldsOf(settings);
    f.Range = DataOf(family).defaultRange;
    f.Alarm_On = 0;
    f.Alarm_Latched = 0;
    f.Alarm_High = 0.0;
    f.Alarm_Low = 0.0;
}

int Configure(const tmpl::StartContext& start) {
    // Started without the module's answer: nothing that needs one is sent.
    if (start.model == -1)
        return 1;
    const int address = tmpl::View(start.family, start.module).Module_Address();
    char buffer[40];
    if (DataOf(start.family).clearsWatchdogFlag.Has(Brand)) {
        tmpl::FormatCommand(buffer, "~%02X1", address);
        if (!Command(start, buffer, 0))
            return 0;
    }
    return analog::ConfigureInputType(start, FieldsOf(start.settings).Range) &&
           ConfigureAlarm(start);
}

int AddRequests(const tmpl::StartContext& start) {
    const tmpl::StandardView s = tmpl::View(start.family, start.module);
    const WORD used = tmpl::UsedChannels(start.family, start.module);
    Runtime& rt = Rt(start.module);
    const int com = s.Port.Port_Number;
    const int address = s.Module_Address();
    rt.handles[0] = rt.handles[1] = rt.handles[2] = -1;
    if (used & (1u << kAnalog))
        rt.handles[0] = ScanAddReadAi(com, address, -1, &rt.analog, start.checksum);
    if (used & 0x0Eu)
        rt.handles[1] = ScanAddReadDio(com, address, rt.state, start.checksum);
    if (used & (1u << kCounter))
        rt.handles[2] = ScanAddReadEvent(com, address, &rt.counter, start.checksum);
    const bool refused = ((used & 0x01u) && rt.handles[0] < 0) ||
                         ((used & 0x0Eu) && rt.handles[1] < 0) ||
                         ((used & 0x10u) && rt.handles[2] < 0);
    return refused ? 0 : 1;
}

int AfterRequests(const tmpl::StartContext& start) {
    const tmpl::StandardView s = tmpl::View(start.family, start.module);
    // Started without the module's answer (model -1): the counter is cleared
    // all the same, but a module that stays silent does not stop the run the
    // user chose to start anyway; its watchdog is left alone.
    const bool answered = start.model != -1;
    if (tmpl::UsedChannels(start.family, start.module) & (1u << kCounter)) {
        char buffer[40];
        tmpl::FormatCommand(buffer, "@%02XCE", s.Module_Address());
        if (!answered)
            TransactCom(s.Port.Port_Number, buffer, sizeof buffer, start.checksum, 0);
        else if (!Command(start, buffer, 0))
            return 0;
    }
    return answered ? tmpl::SetUpModuleWatchdog(start, DataOf(start.family).watchdog) : 1;
}

int OutputRequest(const tmpl::FamilyDesc& family, ModuleRecord* module, int output) {
    switch (Function(family, module, output)) {
    case kAnalog:
        return Rt(module).handles[0];
    case kCounter:
        return Rt(module).handles[2];
    default:
        return Rt(module).handles[1];
    }
}

bool DeliverReply(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    const Runtime& rt = Rt(module);
    const int k = rt.currentChannel;
    auto line = [](unsigned bits, int bit) { return (bits >> bit) & 1u ? 5.0f : 0.0f; };
    float value = 0;
    switch (Function(family, module, k)) {
    case kAnalog:
        value = rt.analog;
        break;
    case kOutput0:
        value = line(rt.state[1], 0);
        break;
    case kOutput1:
        value = line(rt.state[1], 1);
        break;
    case kInput:
        value = line(rt.state[0], 0);
        break;
    default:
        value = rt.counter;
        break;
    }
    return tmpl::DeliverValue(module, k, value);
}

int AfterLoad(const tmpl::FamilyDesc&, ModuleRecord* module) {
    // The host's record holds anything: the outputs start cleared, as at create.
    Rt(module).pattern = 0;
    return 1;
}

// ---- actions ----

bool CounterUsed(const tmpl::FamilyDesc& family, ModuleRecord* module, WPARAM) {
    return tmpl::UsedChannels(family, module) & (1u << kCounter);
}
bool AlarmLatched(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM) {
    const Fields& f = FieldsOf(module->settings);
    return f.Alarm_On && f.Alarm_Latched;
}
bool AlarmOff(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM) {
    return !FieldsOf(module->settings).Alarm_On;
}
void SetOutputs(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM bits) {
    Rt(module).pattern |= bits & 3u;
}
void ResetOutputs(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM bits) {
    Rt(module).pattern &= ~(bits & 3u);
}
tmpl::ActionRing* RingOf(const tmpl::FamilyDesc&, ModuleRecord* module) {
    return &Rt(module).actions;
}

void SendAction(const tmpl::FamilyDesc& family, ModuleRecord* module, int code) {
    const int address = tmpl::View(family, module).Module_Address();
    char command[40];
    switch (code) {
    case kResetCounter:
        std::snprintf(command, sizeof command, "@%02XCE", address);
        break;
    case kResetAlarm:
        std::snprintf(command, sizeof command, "@%02XCA", address);
        break;
    case kWritePattern:
        // The whole state as it stands now: both outputs in one command.
        std::snprintf(command, sizeof command, "@%02XDO%02X", address, Rt(module).pattern & 3u);
        break;
    default:
        return;
    }
    tmpl::SendActionCommand(family, module, command);
}

// ---- settings dialog ----

namespace {

void Enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

void ShowUnitLabels(const tmpl::FamilyDesc& family, HWND dialog, const Fields& f) {
    if (!f.Alarm_On) {
        SetDlgItemText(dialog, IDC_HIGH_UNIT, "");
        SetDlgItemText(dialog, IDC_LOW_UNIT, "");
        return;
    }
    const Range* r = RangeOf(family, f.Range);
    if (!r || !r->choice.unit)
        return;
    SetDlgItemText(dialog, IDC_HIGH_UNIT, r->choice.unit);
    SetDlgItemText(dialog, IDC_LOW_UNIT, r->choice.unit);
}

// Whether the user changed a limit edit since the dialog last showed it. An
// edit shows its limit rounded, and in the unit of the range it was shown
// for: only a changed text says which limit the user wants.
struct EditedLimits {
    bool high = false;
    bool low = false;
    bool& Of(int id) { return id == IDC_HIGH ? high : low; }
};
EditedLimits edited; // the settings dialog is modal: one open at a time

void ShowLimit(const tmpl::FamilyDesc& family, HWND dialog, int id, double& limit, int code) {
    ClampLimit(family, limit, code);
    SetDlgItemText(dialog, id, FormatAnalogValue(limit * ShownScale(family, code)));
}

void ShowAlarmFields(const tmpl::FamilyDesc& family, HWND dialog, Fields& f) {
    // Locked while an experiment runs, whatever the alarm switch says.
    const bool editable = f.Alarm_On && !bExperimentIsRunning;
    for (int id : {IDC_MOMENTARY, IDC_LATCH, IDC_HIGH, IDC_LOW})
        Enable(dialog, id, editable);
    if (!f.Alarm_On) {
        SetDlgItemText(dialog, IDC_HIGH, " ---");
        SetDlgItemText(dialog, IDC_LOW, " ---");
    } else {
        ShowLimit(family, dialog, IDC_HIGH, f.Alarm_High, f.Range);
        ShowLimit(family, dialog, IDC_LOW, f.Alarm_Low, f.Range);
        CheckRadioButton(dialog, IDC_MOMENTARY, IDC_LATCH,
                         f.Alarm_Latched ? IDC_LATCH : IDC_MOMENTARY);
    }
    // What the edits show now is what the record holds (a text set here may
    // have reported a change).
    edited = {};
}

// The limit as typed, at full precision, in the unit of the range it was
// typed for; a text the user did not change leaves the limit alone.
void TakeLimit(const tmpl::FamilyDesc& family, HWND dialog, int id, double& limit, int code) {
    if (!edited.Of(id))
        return;
    char text[401] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    limit = ParseValue(text) / ShownScale(family, code);
    edited.Of(id) = false;
}

} // namespace

void DialogInit(const tmpl::FamilyDesc& family, HWND dialog, void* work) {
    Fields& f = FieldsOf(work);
    CheckRadioButton(dialog, IDC_ALARM_ON, IDC_ALARM_OFF,
                     f.Alarm_On ? IDC_ALARM_ON : IDC_ALARM_OFF);
    ShowUnitLabels(family, dialog, f);
    ShowAlarmFields(family, dialog, f);
}

bool DialogCommand(const tmpl::FamilyDesc& family, HWND dialog, void* work, int id, int code) {
    Fields& f = FieldsOf(work);
    switch (id) {
    case IDC_ALARM_ON:
    case IDC_ALARM_OFF:
        if (code == BN_CLICKED) {
            f.Alarm_On = id == IDC_ALARM_ON;
            ShowUnitLabels(family, dialog, f);
            ShowAlarmFields(family, dialog, f);
        }
        return true;
    case IDC_HIGH:
    case IDC_LOW:
        if (code == EN_CHANGE)
            edited.Of(id) = true;
        if (code == kEditLostFocus) {
            TakeLimit(family, dialog, id, id == IDC_HIGH ? f.Alarm_High : f.Alarm_Low, f.Range);
            ShowAlarmFields(family, dialog, f);
        }
        return true;
    case IDC_MOMENTARY:
    case IDC_LATCH:
        if (code == BN_CLICKED)
            f.Alarm_Latched = id == IDC_LATCH;
        return true;
    default:
        return false;
    }
}

void ShowChannel(const tmpl::FamilyDesc& family, HWND dialog, void* work, int) {
    ShowUnitLabels(family, dialog, FieldsOf(work));
}

bool DialogOk(const tmpl::FamilyDesc& family, HWND dialog, void* work) {
    Fields& f = FieldsOf(work);
    // OK by the Enter key leaves the edit without losing the focus: what was
    // typed there is taken all the same; an edit left as shown is not read.
    if (f.Alarm_On && !bExperimentIsRunning) {
        TakeLimit(family, dialog, IDC_HIGH, f.Alarm_High, f.Range);
        TakeLimit(family, dialog, IDC_LOW, f.Alarm_Low, f.Range);
    }
    ShowAlarmFields(family, dialog, f);
    return true;
}

} // namespace alarm_input
