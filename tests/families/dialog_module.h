// A module of a family as the host keeps it, outside the host's own list,
// opened in its settings dialog.
#pragma once

#include "host/records.h"
#include "vnxhost/state.h"

#include <cstdio>

// One module with the settings record of its family.
template <class S> struct Module {
    ModuleRecord record{};
    S settings{};
    ModuleProcFn proc;

    explicit Module(ModuleProcFn p) : proc(p) {
        std::snprintf(record.name, sizeof record.name, "M");
        record.settings = &settings;
    }
    LRESULT Open() {
        vnxhost::SetCurrentModule(&record);
        return proc(&record, MODMSG_SETTINGS, 0, 0);
    }
};
