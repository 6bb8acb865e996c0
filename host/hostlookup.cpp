/*
 * Binds the host's variables and functions by sending the host window one message per name. The
 * raw answers go into two slot arrays, one entry per name, in the order of the name tables.
 * fillBindings then copies each slot into the typed fields of HostVars and Host, looking the name
 * up again in those tables. HostLookup stops at the first required variable answered 0, or at the
 * first function answered 0. It still runs fillBindings before returning 0, so fields fetched
 * before the stop are filled and the rest take whatever their slots hold.
 */
#include "host/hostlookup.h"

#include "host/hostapi.h"
#include "platform/window.h"

#include <algorithm>

HostFunctions Host{};
HostVariables HostVars{};

// Zero-initialised; slots past the name where a failed lookup stopped keep their earlier value.
std::array<LRESULT, kHostVariableCount> HostVariableSlots{};
std::array<LRESULT, kHostFunctionCount> HostFunctionSlots{};

namespace {

// Values the host may legitimately answer with 0.
constexpr std::array<std::string_view, 7> kOptionalVariables = {
    "bDateDayLeadingZero", "bDateMonthLeadingZero", "bDateYearLong", "wDateFormat", "bTime24h",
    "bTimeLeadingZero",    "bDecLeadingZero",
};

// Linear search by name; a name absent from the table gives 0, which bind turns into a null
// pointer or zero.
template <size_t N>
LRESULT slotOf(const std::array<const char*, N>& names, const std::array<LRESULT, N>& slots,
               std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i])
            return slots[i];
    return 0;
}

LRESULT variable(std::string_view name) {
    return slotOf(HostVariableNames, HostVariableSlots, name);
}
LRESULT function(std::string_view name) {
    return slotOf(HostFunctionNames, HostFunctionSlots, name);
}

// Pointer-typed fields, function pointers included, take the integer answer by reinterpret_cast;
// other fields, such as bDecLeadingZero, take it by static_cast.
template <typename T> void bind(T& target, LRESULT value) {
    if constexpr (std::is_pointer_v<T>)
        target = reinterpret_cast<T>(value);
    else
        target = static_cast<T>(value);
}

void fillBindings() {
    bind(HostVars.hInstVnx, variable("hInstVnx"));
    bind(HostVars.MainMenu, variable("MainMenu"));
    bind(HostVars.CurrentModulePtr, variable("&CurrentModulePtr"));
    bind(HostVars.bDecLeadingZero, variable("bDecLeadingZero"));
    bind(HostVars.DezTrenn, variable("DezTrenn"));
    bind(HostVars.hBitChannel, variable("hBitChannel"));
    bind(HostVars.hBitLessMore, variable("hBitLessMore"));
    bind(HostVars.ExeFileDir, variable("ExeFileDir"));

    bind(Host.NewMemAlloc, function("NewMemAlloc"));
    bind(Host.NewDoMemFree, function("NewDoMemFree"));
    bind(Host.DefineDllModule, function("DefineDllModule"));
    bind(Host.DefineDllVariable, function("DefineDllVariable"));
    bind(Host.RegisterModuleClass, function("RegisterModuleClass"));
    bind(Host.PerformDefaultAction, function("PerformDefaultAction"));
    bind(Host.GetCurrentOutputBlock, function("GetCurrentOutputBlock"));
    bind(Host.NewReleaseOutputBlock, function("NewReleaseOutputBlock"));
    bind(Host.GetInputBlock, function("GetInputBlock"));
    bind(Host.NewReleaseInputBlock, function("NewReleaseInputBlock"));
    bind(Host.ChangeModuleSize, function("ChangeModuleSize"));
    bind(Host.ChangeModuleName, function("ChangeModuleName"));
    bind(Host.CopyChannelName, function("CopyChannelName"));
    bind(Host.FillUnitList, function("FillUnitList"));
    bind(Host.ShowWarning, function("ShowWarning"));
    bind(Host.ShowInternalError, function("ShowInternalError"));
    bind(Host.StopExperiment, function("StopExperiment"));
    bind(Host.CurrentExperimentTime, function("CurrentExperimentTime"));
    bind(Host.GlStr_Set, function("GlStr_Set"));
    bind(Host.GlVar_Get, function("GlVar_Get"));
    bind(Host.ExpandVarNumber, function("ExpandVarNumber"));
    bind(Host.GlVar_SetSyntax, function("GlVar_SetSyntax"));
    bind(Host.SetMenuForGlobalVars, function("SetMenuForGlobalVars"));
    bind(Host.GlvoModuleNotifyGlobalVar, function("GlvoModuleNotifyGlobalVar"));
    bind(Host.RegisterMenuEntry, function("RegisterMenuEntry"));
    bind(Host.CreateStackedFontIndirect, function("CreateStackedFontIndirect"));
    bind(Host.DeleteStackedObject, function("DeleteStackedObject"));
}

} // namespace

// True for every name not in the optional list: "MainMenu" is required, "bTime24h" is not.
bool HostVariableRequired(std::string_view name) {
    return std::find(kOptionalVariables.begin(), kOptionalVariables.end(), name) ==
           kOptionalVariables.end();
}

int HostLookup(HWND hostWindow) {
    for (size_t i = 0; i < HostVariableNames.size(); ++i) {
        const char* name = HostVariableNames[i];
        HostVariableSlots[i] =
            SendMessage(hostWindow, VNXMSG_GETVARIABLE, 0, reinterpret_cast<LPARAM>(name));
        // A zero for an optional name such as "bDecLeadingZero" stays in its slot, and the loop
        // goes on.
        if (HostVariableSlots[i] == 0 && HostVariableRequired(name)) {
            fillBindings();
            return 0;
        }
    }
    for (size_t i = 0; i < HostFunctionNames.size(); ++i) {
        HostFunctionSlots[i] = SendMessage(hostWindow, VNXMSG_GETFUNCTION, 0,
                                           reinterpret_cast<LPARAM>(HostFunctionNames[i]));
        // Functions have no optional list: any zero answer fails the lookup.
        if (HostFunctionSlots[i] == 0) {
            fillBindings();
            return 0;
        }
    }
    fillBindings();
    return 1;
}
