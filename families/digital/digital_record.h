// The settings record of the digital input and output families: the standard
// record without family fields, and its field tables.
#pragma once

#include "families/template/field_table.h"
#include "families/template/settings.h"

namespace digital {

using DigitalSettings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
static_assert(sizeof(DigitalSettings) == 1576);

inline constexpr auto kDigitalFields = tmpl::StandardFieldTable<DigitalSettings>();
// The families with a module watchdog name its three fields again at the end.
inline constexpr auto kDigitalFieldsWithWatchdog =
    tmpl::StandardFieldTable<DigitalSettings>({}, {}, tmpl::WatchdogRowsAgain<DigitalSettings>());
static_assert(tmpl::RowCount(kDigitalFields) == 24);
static_assert(tmpl::RowCount(kDigitalFieldsWithWatchdog) == 27);
static_assert(tmpl::HasStandardOffsets(kDigitalFields, {392, 396, 432, 488, 1512}));
static_assert(tmpl::HasStandardOffsets(kDigitalFieldsWithWatchdog, {392, 396, 432, 488, 1512}));
static_assert(tmpl::FieldOffset(kDigitalFields, "Error_Var_Nr") == 460);
static_assert(tmpl::FieldOffset(kDigitalFields, "Watchdog_On") == 464 &&
              tmpl::FieldOffset(kDigitalFields, "Watchdog_Time") == 468 &&
              tmpl::FieldOffset(kDigitalFields, "Watchdog_Value") == 472);
static_assert(kDigitalFieldsWithWatchdog[24].offset == 464 &&
              kDigitalFieldsWithWatchdog[25].offset == 468 &&
              kDigitalFieldsWithWatchdog[26].offset == 472);

} // namespace digital
