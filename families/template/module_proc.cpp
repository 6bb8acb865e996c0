// The frame's message dispatch and the handlers that work on settings and
// names: create, load, delete, port refresh, time base, names, field table.
#include "families/template/family.h"
#include "families/template/services.h"
#include "families/template/shared_module.h"
#include "host/hostapi.h"
#include "platform/resources.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tmpl {

namespace {

// A bounded copy that always leaves a terminated text.
void CopyText(char* destination, std::size_t capacity, const char* source) {
    std::snprintf(destination, capacity, "%s", source ? source : "");
}

// A text field of the host's record, which need not hold its end mark.
template <std::size_t N, std::size_t M>
void CopyField(char (&destination)[N], const char (&source)[M]) {
    static_assert(N == M);
    const std::size_t length = strnlen(source, M - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

constexpr int kLastSlot = 7;
constexpr int IDS_NO_SUCH_CHANNEL = 1409; // the frame's own

void RefuseSlotAtLoad(const ModuleRecord* module, int32_t slot) {
    Host.ShowWarning(NameText(module).data(),
                     RefusalText(OutOfRange("Module_Slot", slot, 0, kLastSlot)).c_str());
}

// The channel numbers of a module's inputs as the worksheet gave them, before
// the load numbers them anew.
using InputNumbers = std::array<int32_t, kMaxChannels>;
InputNumbers InputNumbersOf(const ModuleRecord* module) {
    InputNumbers numbers{};
    const int inputs = std::clamp(int{module->inputCount}, 0, kMaxChannels); // packed: by value
    for (int k = 0; k < inputs; ++k)
        numbers[k] = InputChannelNumber(module, k);
    return numbers;
}

// Channels an output module's worksheet names, by an input's number or by
// the mask the load leaves, that the module does not have, counted from 1 as
// the host numbers channels (0: none): the first it lacks, and the first
// that no stored worksheet could name. A number of 0 or less names none.
struct ChannelsBeyond {
    int lacked = 0;
    int neverStored = 0;
};
ChannelsBeyond ChannelsBeyondModule(const FamilyDesc& family, const ModuleRecord* module,
                                    const InputNumbers& named) {
    ChannelsBeyond beyond;
    if (family.kind != FamilyKind::Output)
        return beyond;
    const auto note = [&](int channel) {
        if (channel > ModuleChannels(family) && !beyond.lacked)
            beyond.lacked = channel;
        if (channel > StoredChannels(family) && !beyond.neverStored)
            beyond.neverStored = channel;
    };
    if (family.numbering != Numbering::Never)
        for (int32_t number : named)
            note(number);
    const WORD used = UsedChannels(family, module);
    for (int channel = 0; channel < kMaxChannels; ++channel)
        if (used & 1u << channel)
            note(channel + 1);
    return beyond;
}

void WarnOfChannel(const FamilyDesc& family, const ModuleRecord* module, int channel) {
    char format[128] = "";
    char text[256];
    LoadString(LibraryInstance, IDS_NO_SUCH_CHANNEL, format, sizeof format);
    std::snprintf(text, sizeof text, format, channel, ModuleChannels(family));
    Host.ShowWarning(NameText(module).data(), text);
}

// A refused load leaves no entry behind, as one the list refused.
int RefusedLoad(ModuleRecord* module, bool listedBefore) {
    if (!listedBefore)
        ScanListRemove(module);
    return 0;
}

ModuleRecord* RecordInLParam(LPARAM lParam) {
    return reinterpret_cast<ModuleRecord*>(lParam);
}

bool IsInput(const FamilyDesc& family) {
    return family.kind == FamilyKind::Input;
}

// The record is packed, so its counts are read and written by value. The
// module's own kind decides: an output instance of an input family gets inputs.
void SetChannelCount(const FamilyDesc& family, ModuleRecord* module, int count) {
    if (KindOf(family, module) == FamilyKind::Input)
        module->outputCount = count;
    else
        module->inputCount = count;
}

void MapChannels(const FamilyDesc& family, ModuleRecord* module, FamilyKind kind) {
    const WORD mask = UsedChannels(family, module);
    if (kind == FamilyKind::Input)
        MapOutputChannels(module, mask);
    else
        MapInputChannels(module, mask);
}

// Channels of a range the family may bound (0: every slot of the record).
int Reach(int range, const StandardView& s) {
    return range > 0 ? std::min(range, s.Slots()) : s.Slots();
}

// The channels a new module names: the family's, but no more than a Brand's
// module has where it has fewer (kr2028 under QARL, three relays of eight).
int NamedChannels(const FamilyDesc& family, const StandardView& s) {
    const int named = Reach(family.namedChannels, s);
    const int module = ModuleChannels(family);
    return module < family.channels ? std::min(named, module) : named;
}

const char* DefaultChannelName(const FamilyDesc& family) {
    return ByBrand(family, &BrandRow::channelName, family.defaultChannelName);
}

void NameChannels(const FamilyDesc& family, const StandardView& s) {
    if (!family.channelDefaults.empty()) {
        const int n = std::min(static_cast<int>(family.channelDefaults.size()), s.Slots());
        for (int i = 0; i < n; ++i) {
            CopyText(s.Channel_Name[i], kChannelNameWidth, family.channelDefaults[i].name);
            CopyText(s.Unit[i], kUnitWidth, family.channelDefaults[i].unit);
            if (s.HasCopyFlag(i))
                s.Copy_Channel_Name[i] = 0;
        }
        return;
    }
    const char* name = DefaultChannelName(family);
    for (int i = 0; i < NamedChannels(family, s); ++i) {
        std::snprintf(s.Channel_Name[i], kChannelNameWidth, name, i);
        if (family.defaultUnit)
            CopyText(s.Unit[i], kUnitWidth, family.defaultUnit);
        if (s.HasCopyFlag(i))
            s.Copy_Channel_Name[i] = 0;
    }
}

bool Listed(const FamilyDesc& family, const ModuleRecord* module) {
    return !family.hooks.listed || family.hooks.listed(family, module);
}

int EnterScanList(const FamilyDesc& family, ModuleRecord* module) {
    if (!Listed(family, module))
        return 1;
    return ScanListAdd(module, &View(family, module).Measure, ScanTag(family));
}

// Create steps 1 to 9: everything but the scan-list entry. The run-time
// record starts empty, so no start finds what another module left there.
void SetCreationDefaults(const FamilyDesc& family, ModuleRecord* module) {
    if (module->runtime)
        std::memset(module->runtime, 0, static_cast<std::size_t>(family.runtimeSize));
    StandardView s = View(family, module);
    s.Version = 1;
    if (family.createdChannels > 0) {
        module->inputCount = 0;
        module->outputCount = 0;
        SetChannelCount(family, module, family.createdChannels);
    } else if (module->inputCount == 0 && module->outputCount == 0) {
        SetChannelCount(family, module, 1);
    }
    const int n = ChannelCount(family, module);
    if (s.Channel_Mask)
        *s.Channel_Mask =
            n >= kMaxChannels ? 0xFFFF : static_cast<WORD>((1u << (n < 0 ? 0 : n)) - 1);
    for (int32_t& address : s.Module_Addresses)
        address = LowestModuleAddress;
    if (s.Module_Slot)
        *s.Module_Slot = LowestModuleAddress;
    GetPortConfig(&s.Port, DefaultComPort);
    if (family.numbering == Numbering::Always || family.numbering == Numbering::NotAtLoad)
        MapChannels(family, module, KindOf(family, module));
    NameChannels(family, s);
    if (family.hooks.setDefaults)
        family.hooks.setDefaults(family, module->settings);
    DefaultMeasureParams(&s.Measure);
}

int DeleteModule(const FamilyDesc& family, ModuleRecord* module) {
    ScanListRemove(module);
    ForgetActionsUnderWay(module);
    if (family.hooks.afterDelete)
        family.hooks.afterDelete(family, module);
    return 1;
}

int RefreshPortSettings(const FamilyDesc& family, ModuleRecord* module) {
    StandardView s = View(family, module);
    GetPortConfig(&s.Port, s.Port.Port_Number);
    return 1;
}

// The host's time base of one output; only outputs the module has.
int SetChannelTimeBase(const FamilyDesc& family, ModuleRecord* module, WPARAM output) {
    if (output >= kMaxChannels || static_cast<int>(output) >= module->outputCount)
        return 0;
    OutputConnector* connector = module->outputConnector[output];
    if (!connector)
        return 0;
    const MeasureParams* base = family.hooks.timeBaseOf ? family.hooks.timeBaseOf(family, module)
                                                        : &View(family, module).Measure;
    if (!base)
        return 0;
    const MeasureParams& m = *base;
    if (m.Use_Global_Settings) {
        if (family.connectorTimeBase == ConnectorTimeBase::OwnOnly)
            return 1;
        connector->sampleDistance = fGlobalMilliSecondsPerSample / 1000.0;
        connector->blockSize = static_cast<int32_t>(uiGlobalBlockSize);
    } else {
        connector->sampleDistance = m.Sample_Distance;
        connector->blockSize = 1;
    }
    return 1;
}

// The names, and units or flags, that travel with a names transfer.
int TransferredChannels(const FamilyDesc& family, const StandardView& s) {
    return Reach(family.transferRange, s);
}
int ExportedChannels(const FamilyDesc& family, const StandardView& s) {
    return family.exportRange > 0 ? Reach(family.exportRange, s) : TransferredChannels(family, s);
}

// The Unit entry the host reads for `channel`: the family's choice where the
// record has it, else the channel's own.
int HostUnitSlot(const FamilyDesc& family, const ModuleRecord* module, int channel) {
    if (!family.hooks.hostUnitSlot)
        return channel;
    const int slot = family.hooks.hostUnitSlot(family, module->settings, channel);
    return View(family, module).HasSlot(slot) ? slot : channel;
}

int ExportChannelNames(const FamilyDesc& family, ModuleRecord* module, LPARAM lParam) {
    ModuleRecord* record = RecordInLParam(lParam);
    if (!record || !record->settings)
        return 0;
    auto& names = *static_cast<NamesTransfer*>(record->settings);
    StandardView s = View(family, module);
    names.valid = 1;
    names.namesPresent = 1;
    names.unitsPresent = IsInput(family) ? 1 : 0;
    names.flagsPresent = IsInput(family) ? 0 : 1;
    for (int i = 0; i < ExportedChannels(family, s); ++i) {
        std::memcpy(names.names[i], s.Channel_Name[i], kChannelNameWidth);
        if (IsInput(family))
            std::memcpy(names.units[i], s.Unit[i], kUnitWidth);
        else
            names.copyFlags[i] = s.HasCopyFlag(i) ? s.Copy_Channel_Name[i] : 0;
    }
    return 1;
}

int CheckChannelCount(const FamilyDesc& family, LPARAM lParam) {
    const ModuleRecord* proposed = RecordInLParam(lParam);
    if (!proposed)
        return 0;
    int channels = IsInput(family) ? proposed->outputCount : proposed->inputCount;
    int others = IsInput(family) ? proposed->inputCount : proposed->outputCount;
    // Never more than the module has, whatever the limit: a new module gets
    // no channel it cannot drive (kr2936 has two of four).
    const int most = std::min(ChannelLimit(family), ModuleChannels(family));
    return channels >= 1 && channels <= most && others == 0;
}

bool TakesUnits(const FamilyDesc& family) {
    return family.importTakes == ImportTakes::Units ||
           (family.importTakes == ImportTakes::ByKind && IsInput(family));
}

// Create defaults again, but for the fields the family keeps through an import.
void SetImportDefaults(const FamilyDesc& family, ModuleRecord* module) {
    const auto* record = static_cast<const unsigned char*>(module->settings);
    const std::vector<unsigned char> before(
        record, record + (family.keptAtImport.empty() ? 0 : family.layout.size));
    SetCreationDefaults(family, module);
    for (const RecordPart& part : family.keptAtImport)
        if (part.offset + part.size <= before.size())
            std::memcpy(static_cast<unsigned char*>(module->settings) + part.offset,
                        before.data() + part.offset, part.size);
}

int ImportChannelNames(const FamilyDesc& family, ModuleRecord* module, LPARAM lParam) {
    SetImportDefaults(family, module);
    if (!ScanListContains(module) && !EnterScanList(family, module))
        return 0;
    module->namesFlag = 0;
    ModuleRecord* record = RecordInLParam(lParam);
    if (!record || !record->settings)
        return 1;
    const auto& names = *static_cast<const NamesTransfer*>(record->settings);
    StandardView s = View(family, module);
    const int units = family.importedUnits > 0 ? std::min(family.importedUnits, s.Slots())
                                               : TransferredChannels(family, s);
    for (int i = 0; i < TransferredChannels(family, s); ++i) {
        if (names.namesPresent)
            CopyField(s.Channel_Name[i], names.names[i]);
        if (TakesUnits(family) && names.unitsPresent && i < units)
            CopyField(s.Unit[i], names.units[i]);
        if (!TakesUnits(family) && names.flagsPresent && s.HasCopyFlag(i))
            s.Copy_Channel_Name[i] = names.copyFlags[i];
    }
    return 1;
}

int NotifyGlobalVar(const FamilyDesc& family, ModuleRecord* module, LPARAM lParam) {
    const MeasureParams& m = View(family, module).Measure;
    GlobalVarNotice notice{};
    notice.size = sizeof notice;
    notice.word4 = 1;
    notice.param = static_cast<int32_t>(lParam);
    notice.word28 = -1;
    if (!m.Error_Stop && m.Error_Set_Var && m.Error_Var_Nr >= 1) {
        notice.word12 = 2;
        notice.stringNumber = m.Error_Var_Nr;
        notice.word20 = 2;
        notice.word24 = 2;
        LoadString(LibraryInstance, 1350, notice.text, 129);
    } else {
        notice.word24 = 1;
        CopyText(notice.text, sizeof notice.text, "---");
    }
    Host.GlvoModuleNotifyGlobalVar(&notice);
    return 1;
}

// Each output connector gets the name of the channel it carries.
void NameOutputs(const FamilyDesc& family, ModuleRecord* module) {
    StandardView s = View(family, module);
    const WORD used = UsedChannels(family, module);
    for (int k = 0; k < module->outputCount && k < kMaxChannels; ++k) {
        int channel = ChannelOfConnection(used, k);
        if (s.HasSlot(channel) && module->outputConnector[k])
            Host.CopyChannelName(module->outputConnector[k], s.Channel_Name[channel]);
    }
}

bool InNameRange(const FamilyDesc& family, const StandardView& s, WPARAM channel) {
    return channel < static_cast<WPARAM>(Reach(family.nameRange, s));
}

void TakeInputName(const FamilyDesc& family, ModuleRecord* module, WPARAM input, LPARAM text) {
    StandardView s = View(family, module);
    if (InNameRange(family, s, input) && s.HasCopyFlag(static_cast<int>(input)) &&
        s.Copy_Channel_Name[input] && text)
        CopyText(s.Channel_Name[input], kChannelNameWidth, reinterpret_cast<const char*>(text));
}

void SetCopyFlags(const FamilyDesc& family, ModuleRecord* module, WPARAM flag) {
    StandardView s = View(family, module);
    // Every flag the record holds, which may be more than the names it has.
    const int flags =
        family.nameRange > 0 ? std::min(family.nameRange, s.CopyFlags()) : s.CopyFlags();
    for (int i = 0; i < flags; ++i)
        s.Copy_Channel_Name[i] = static_cast<BOOL>(flag);
}

} // namespace

bool HoldsPortSettings(const ComPortConfig& port) {
    return port.Baud_Rate != 0 || port.Data_Bits != 0 || port.Stop_Bits != 0 || port.Parity != 0 ||
           port.RS232_Buffer != 0;
}

int ChannelCount(const FamilyDesc& family, const ModuleRecord* module) {
    return KindOf(family, module) == FamilyKind::Input ? module->outputCount : module->inputCount;
}

WORD UsedChannels(const FamilyDesc& family, const ModuleRecord* module) {
    const StandardView s = View(family, module);
    if (s.Channel_Mask)
        return *s.Channel_Mask;
    const int n = std::clamp(ChannelCount(family, module), 0, kMaxChannels);
    return static_cast<WORD>((1u << n) - 1);
}

bool InputsNameUsedChannels(const FamilyDesc& family, const ModuleRecord* module) {
    // A family that never numbers its inputs, or has no mask, drives them in order.
    if (KindOf(family, module) != FamilyKind::Output || family.numbering == Numbering::Never ||
        !View(family, module).Channel_Mask)
        return false;
    const int inputs = module->inputCount;
    if (inputs < 1 || inputs > kMaxChannels)
        return false;
    unsigned named = 0;
    for (int k = 0; k < inputs; ++k) {
        const int channel = InputChannelNumber(module, k) - 1; // the host counts from 1
        if (channel < 0 || channel >= kMaxChannels || (named & 1u << channel))
            return false;
        named |= 1u << channel;
    }
    return named == UsedChannels(family, module);
}

int HardwareChannel(const FamilyDesc& family, const ModuleRecord* module, int k) {
    if (k >= 0 && k < kMaxChannels && InputsNameUsedChannels(family, module))
        return InputChannelNumber(module, k) - 1;
    return ChannelOfConnection(UsedChannels(family, module), k);
}

bool DrivesChannel(const FamilyDesc& family, const ModuleRecord* module, int k) {
    const int channel = HardwareChannel(family, module, k);
    return channel >= 0 && channel < ModuleChannels(family);
}

int ChannelOfConnection(WORD mask, int k) {
    for (int channel = 0; channel < kMaxChannels; ++channel)
        if (mask & (1u << channel))
            if (k-- == 0)
                return channel;
    return -1;
}

int CreateModule(const FamilyDesc& family, ModuleRecord* module) {
    if (family.hooks.beforeCreate && !family.hooks.beforeCreate(family, module))
        return 0;
    SetCreationDefaults(family, module);
    const bool listedBefore = ScanListContains(module);
    if (!EnterScanList(family, module))
        return 0;
    if (family.hooks.afterCreate && !family.hooks.afterCreate(family, module)) {
        if (!listedBefore)
            ScanListRemove(module);
        return 0;
    }
    return 1;
}

int LoadModule(const FamilyDesc& family, ModuleRecord* module) {
    if (family.hooks.beforeLoad && !family.hooks.beforeLoad(family, module))
        return 0;
    const InputNumbers named = InputNumbersOf(module);
    StandardView s = View(family, module);
    if (family.checksVersion && s.Version < 1) {
        Host.ShowWarning("Error", "Old module format (not supported)");
        return 0;
    }
    // A slot beyond the controller's eight addresses no card, and one above
    // 15 no longer fits the one digit of the commands: such a record is refused.
    if (s.Module_Slot && (*s.Module_Slot < 0 || *s.Module_Slot > kLastSlot)) {
        RefuseSlotAtLoad(module, *s.Module_Slot);
        return 0;
    }
    // Numbered by the family's kind: where instances differ in kind, one of
    // the output kind has no outputs to number here. Inputs the worksheet
    // numbered with the used channels keep its order.
    if (family.numbering == Numbering::Always && !InputsNameUsedChannels(family, module))
        MapChannels(family, module, family.kind);
    const bool listedBefore = ScanListContains(module);
    if (!EnterScanList(family, module))
        return 0;
    // The host's run-time record of a loaded module holds anything.
    EmptyActionRing(family, module);
    if (family.hooks.afterLoad && !family.hooks.afterLoad(family, module))
        return RefusedLoad(module, listedBefore);
    // Once the family's own load steps have rebuilt the mask, if they do. A
    // stored worksheet may name channels the module lacks (the host was
    // offered more): it loads, and only the lines the module has are driven.
    const ChannelsBeyond beyond = ChannelsBeyondModule(family, module, named);
    if (beyond.neverStored) {
        WarnOfChannel(family, module, beyond.neverStored);
        return RefusedLoad(module, listedBefore);
    }
    if (beyond.lacked)
        WarnOfChannel(family, module, beyond.lacked);
    // A stored worksheet may hold a sample distance no run can use (the
    // dialog once took any): it loads, said at once; the start refuses it.
    if (!family.hooks.timeBaseOf && !s.Measure.Use_Global_Settings)
        if (const Refusal distance = CheckSampleDistance(s.Measure.Sample_Distance))
            Host.ShowWarning(NameText(module).data(), RefusalText(distance).c_str());
    // Only a load that stands puts its port's settings into the table; a
    // module without them takes its port's.
    if (HoldsPortSettings(s.Port))
        PutPortConfig(&s.Port);
    else
        GetPortConfig(&s.Port, s.Port.Port_Number);
    return 1;
}

namespace {

// A refused module of a shared hardware module is none of its instances.
int NotingRefusal(const FamilyDesc& family, const ModuleRecord* module, int answer) {
    if (!answer && family.shared)
        NoteRefusedSharedModule(family, module);
    return answer;
}

} // namespace

LRESULT ModuleProc(const FamilyDesc& family, ModuleRecord* module, UINT message, WPARAM wParam,
                   LPARAM lParam) {
    const bool input = IsInput(family);
    switch (message) {
    case MODMSG_PROBE:
        return 1;
    case MODMSG_CHECK_CHANNELS:
        if (!family.exchangesNames)
            break;
        return CheckChannelCount(family, lParam);
    case MODMSG_CREATE:
        return NotingRefusal(family, module, CreateModule(family, module));
    case MODMSG_DELETE:
        return DeleteModule(family, module);
    case MODMSG_SETTINGS:
        return ShowSettingsDialog(family, module);
    case MODMSG_REFRESH:
        return RefreshPortSettings(family, module);
    case MODMSG_LOADED:
        return NotingRefusal(family, module, LoadModule(family, module));
    case MODMSG_START:
        return StartModule(family, module);
    case MODMSG_STOP:
        return StopModule(family, module);
    case MODMSG_ACTION_QUERY:
    case MODMSG_ACTION_119:
    case MODMSG_ACTION_DESCRIBE:
    case MODMSG_ACTION_EXECUTE:
    case MODMSG_ACTION_120:
    case MODMSG_ACTION_121:
    case MODMSG_ACTION_122:
    case MODMSG_ACTION_123:
        return ActionMessage(family, module, message, wParam, lParam);
    case MODMSG_128:
        return 1;
    case MODMSG_172:
        return family.answer172;
    case MODMSG_OUTPUT_NAMES:
        if (input)
            NameOutputs(family, module);
        break;
    case MODMSG_INPUT_NAME:
        if (!input)
            TakeInputName(family, module, wParam, lParam);
        break;
    case MODMSG_COPY_NAMES:
        if (!input)
            SetCopyFlags(family, module, wParam);
        break;
    case MODMSG_FIELD_TABLE:
        return reinterpret_cast<LRESULT>(family.fieldTable);
    case MODMSG_EXPORT_NAMES:
        if (!family.exchangesNames)
            break;
        return ExportChannelNames(family, module, lParam);
    case MODMSG_IMPORT_NAMES:
        if (!family.exchangesNames)
            break;
        return ImportChannelNames(family, module, lParam);
    case MODMSG_NOTIFY_GLOBALS:
        return NotifyGlobalVar(family, module, lParam);
    case MODMSG_TIMEBASE:
        return SetChannelTimeBase(family, module, wParam);
    case MODMSG_UNIT:
        if (!input)
            break;
        if (wParam >= static_cast<WPARAM>(View(family, module).Slots()))
            return 0;
        return reinterpret_cast<LRESULT>(
            View(family, module).Unit[HostUnitSlot(family, module, static_cast<int>(wParam))]);
    default:
        break;
    }
    return Host.PerformDefaultAction(module, message, wParam, lParam);
}

} // namespace tmpl
