/*
 * Supplies the two kr2054 hooks: defaults pick thermocouple code 14, and each start hands the
 * stored type to the shared input-type configuration.
 */
#include "families/analog/kr2054.h"

#include "families/analog/input_type.h"

namespace kr2054 {

void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    tmpl::SettingsOf<Settings>(settings).Family.TC_Type = kFirstThermocouple;
}

int Configure(const tmpl::StartContext& start) {
    return analog::ConfigureInputType(start,
                                      tmpl::SettingsOf<Settings>(start.settings).Family.TC_Type);
}

} // namespace kr2054

TMPL_ENTRY_POINTS(Kr2054, kr2054::kFamily)
