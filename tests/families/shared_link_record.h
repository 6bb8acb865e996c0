// The record of a test-only family whose worksheet modules share one hardware
// module: the standard record with the link fields after the copy flags.
#pragma once

#include "families/template/field_table.h"
#include "families/template/shared_module.h"

namespace sharedlink {

struct Link {
    BOOL IsMaster;
    BOOL IsInput;
    int32_t Port_Mask;
    int32_t MasterID;
    int32_t ConfigInput;
    int32_t PortAssigned;
};
using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields, tmpl::NoFieldsAfterMask, Link>;
inline constexpr auto kFieldTable =
    tmpl::StandardFieldTable<Settings>({}, {},
                                       std::array{TMPL_TAIL_FIELD(Settings, IsMaster, "BOOL"),
                                                  TMPL_TAIL_FIELD(Settings, IsInput, "BOOL"),
                                                  TMPL_TAIL_FIELD(Settings, Port_Mask, "int"),
                                                  TMPL_TAIL_FIELD(Settings, MasterID, "int"),
                                                  TMPL_TAIL_FIELD(Settings, ConfigInput, "int"),
                                                  TMPL_TAIL_FIELD(Settings, PortAssigned, "int")});

// The link fields, with the texts of the family's refusals.
constexpr tmpl::SharedModule LinkFields(const char* tableFull, const char* notInTable) {
    return {TMPL_LIST_FIELD(Settings, FamilyTail.IsMaster),
            TMPL_LIST_FIELD(Settings, FamilyTail.IsInput),
            TMPL_LIST_FIELD(Settings, FamilyTail.Port_Mask),
            TMPL_LIST_FIELD(Settings, FamilyTail.MasterID),
            TMPL_LIST_FIELD(Settings, FamilyTail.ConfigInput),
            TMPL_LIST_FIELD(Settings, FamilyTail.PortAssigned),
            tableFull,
            notInTable};
}

inline Link& LinkOf(const ModuleRecord* module) {
    return static_cast<Settings*>(module->settings)->FamilyTail;
}

} // namespace sharedlink
