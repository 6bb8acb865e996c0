// The frame's message dispatch and the handlers that work on settings and
// names: create, load, delete, port refresh, time base, names, field table.
#include "families/template/family.h"
#include "families/template/services.h"
#include "host/hostapi.h"
#include "platform/resources.h"

#include <cstdio>
#include <cstring>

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

ModuleRecord* RecordInLParam(LPARAM lParam) {
    return reinterpret_cast<ModuleRecord*>(lParam);
}

bool IsInput(const FamilyDesc& family) {
    return family.kind == FamilyKind::Input;
}

// The record is packed, so its counts are read and written by value.
void SetChannelCount(const FamilyDesc& family, ModuleRecord* module, int count) {
    if (IsInput(family))
        module->outputCount = count;
    else
        module->inputCount = count;
}

void MapChannels(const FamilyDesc& family, ModuleRecord* module, WORD mask) {
    if (IsInput(family))
        MapOutputChannels(module, mask);
    else
        MapInputChannels(module, mask);
}

// Create steps 1 to 9: everything but the scan-list entry.
void SetCreationDefaults(const FamilyDesc& family, ModuleRecord* module) {
    StandardView s = View(family, module);
    s.Version = 1;
    if (module->inputCount == 0 && module->outputCount == 0)
        SetChannelCount(family, module, 1);
    int n = ChannelCount(family, module);
    s.Channel_Mask = n >= kMaxChannels ? 0xFFFF : static_cast<WORD>((1u << (n < 0 ? 0 : n)) - 1);
    s.Module_Address = LowestModuleAddress;
    if (family.hooks.setDefaults)
        family.hooks.setDefaults(family, module->settings);
    GetPortConfig(&s.Port, DefaultComPort);
    MapChannels(family, module, s.Channel_Mask);
    for (int i = 0; i < kMaxChannels; ++i) {
        std::snprintf(s.Channel_Name[i], kChannelNameWidth, family.defaultChannelName, i);
        CopyText(s.Unit[i], kUnitWidth, family.defaultUnit);
        s.Copy_Channel_Name[i] = 0;
    }
    DefaultMeasureParams(&s.Measure);
}

int DeleteModule(ModuleRecord* module) {
    ScanListRemove(module);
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
    const MeasureParams& m = View(family, module).Measure;
    if (m.Use_Global_Settings) {
        connector->sampleDistance = fGlobalMilliSecondsPerSample / 1000.0;
        connector->blockSize = static_cast<int32_t>(uiGlobalBlockSize);
    } else {
        connector->sampleDistance = m.Sample_Distance;
        connector->blockSize = 1;
    }
    return 1;
}

int ExportChannelNames(const FamilyDesc& family, ModuleRecord* module, LPARAM lParam) {
    ModuleRecord* record = RecordInLParam(lParam);
    if (!record || !record->settings)
        return 0;
    auto& names = *static_cast<NamesTransfer*>(record->settings);
    StandardView s = View(family, module);
    names.valid = 1;
    names.namesPresent = 1;
    std::memcpy(names.names, s.Channel_Name, sizeof names.names);
    if (IsInput(family)) {
        names.unitsPresent = 1;
        names.flagsPresent = 0;
        std::memcpy(names.units, s.Unit, sizeof names.units);
    } else {
        names.unitsPresent = 0;
        names.flagsPresent = 1;
        std::memcpy(names.copyFlags, s.Copy_Channel_Name, sizeof names.copyFlags);
    }
    return 1;
}

int CheckChannelCount(const FamilyDesc& family, LPARAM lParam) {
    const ModuleRecord* proposed = RecordInLParam(lParam);
    if (!proposed)
        return 0;
    int channels = IsInput(family) ? proposed->outputCount : proposed->inputCount;
    int others = IsInput(family) ? proposed->inputCount : proposed->outputCount;
    return channels >= 1 && channels <= family.channels && others == 0;
}

int ImportChannelNames(const FamilyDesc& family, ModuleRecord* module, LPARAM lParam) {
    SetCreationDefaults(family, module);
    if (!ScanListContains(module) &&
        !ScanListAdd(module, &View(family, module).Measure, family.modelNumber))
        return 0;
    module->namesFlag = 0;
    ModuleRecord* record = RecordInLParam(lParam);
    if (!record || !record->settings)
        return 1;
    const auto& names = *static_cast<const NamesTransfer*>(record->settings);
    StandardView s = View(family, module);
    if (names.namesPresent)
        for (int i = 0; i < kMaxChannels; ++i)
            CopyField(s.Channel_Name[i], names.names[i]);
    if (IsInput(family) && names.unitsPresent)
        for (int i = 0; i < kMaxChannels; ++i)
            CopyField(s.Unit[i], names.units[i]);
    if (!IsInput(family) && names.flagsPresent)
        std::memcpy(s.Copy_Channel_Name, names.copyFlags, sizeof names.copyFlags);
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
    for (int k = 0; k < module->outputCount && k < kMaxChannels; ++k) {
        int channel = ChannelOfConnection(s.Channel_Mask, k);
        if (channel >= 0 && module->outputConnector[k])
            Host.CopyChannelName(module->outputConnector[k], s.Channel_Name[channel]);
    }
}

void TakeInputName(const FamilyDesc& family, ModuleRecord* module, WPARAM input, LPARAM text) {
    StandardView s = View(family, module);
    if (input < kMaxChannels && s.Copy_Channel_Name[input] && text)
        CopyText(s.Channel_Name[input], kChannelNameWidth, reinterpret_cast<const char*>(text));
}

void SetCopyFlags(const FamilyDesc& family, ModuleRecord* module, WPARAM flag) {
    for (BOOL& f : View(family, module).Copy_Channel_Name)
        f = static_cast<BOOL>(flag);
}

} // namespace

int ChannelCount(const FamilyDesc& family, const ModuleRecord* module) {
    return IsInput(family) ? module->outputCount : module->inputCount;
}

int ChannelOfConnection(WORD mask, int k) {
    for (int channel = 0; channel < kMaxChannels; ++channel)
        if (mask & (1u << channel))
            if (k-- == 0)
                return channel;
    return -1;
}

int CreateModule(const FamilyDesc& family, ModuleRecord* module) {
    SetCreationDefaults(family, module);
    return ScanListAdd(module, &View(family, module).Measure, family.modelNumber);
}

int LoadModule(const FamilyDesc& family, ModuleRecord* module) {
    StandardView s = View(family, module);
    if (s.Version < 1) {
        Host.ShowWarning("Error", "Old module format (not supported)");
        return 0;
    }
    PutPortConfig(&s.Port);
    MapChannels(family, module, s.Channel_Mask);
    return ScanListAdd(module, &s.Measure, family.modelNumber);
}

LRESULT ModuleProc(const FamilyDesc& family, ModuleRecord* module, UINT message, WPARAM wParam,
                   LPARAM lParam) {
    const bool input = IsInput(family);
    switch (message) {
    case MODMSG_PROBE:
        return 1;
    case MODMSG_CHECK_CHANNELS:
        return CheckChannelCount(family, lParam);
    case MODMSG_CREATE:
        return CreateModule(family, module);
    case MODMSG_DELETE:
        return DeleteModule(module);
    case MODMSG_SETTINGS:
        return ShowSettingsDialog(family, module);
    case MODMSG_REFRESH:
        return RefreshPortSettings(family, module);
    case MODMSG_LOADED:
        return LoadModule(family, module);
    case MODMSG_START:
        return StartModule(family, module);
    case MODMSG_STOP:
        return StopModule(family, module);
    case MODMSG_ACTION_QUERY:
    case MODMSG_ACTION_119:
    case MODMSG_ACTION_DESCRIBE:
        return 0; // these families offer no actions
    case MODMSG_ACTION_EXECUTE:
    case MODMSG_ACTION_120:
    case MODMSG_ACTION_121:
    case MODMSG_ACTION_122:
    case MODMSG_ACTION_123:
        return 1;
    case MODMSG_128:
    case MODMSG_172:
        return 1;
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
        return ExportChannelNames(family, module, lParam);
    case MODMSG_IMPORT_NAMES:
        return ImportChannelNames(family, module, lParam);
    case MODMSG_NOTIFY_GLOBALS:
        return NotifyGlobalVar(family, module, lParam);
    case MODMSG_TIMEBASE:
        return SetChannelTimeBase(family, module, wParam);
    case MODMSG_UNIT:
        if (!input)
            break;
        if (wParam >= kMaxChannels)
            return 0;
        return reinterpret_cast<LRESULT>(View(family, module).Unit[wParam]);
    default:
        break;
    }
    return Host.PerformDefaultAction(module, message, wParam, lParam);
}

} // namespace tmpl
