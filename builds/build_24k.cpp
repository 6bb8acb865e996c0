// QarLink_24K: what sets this build apart from the other two.
#include "bus/scan_kinds.h"
#include "host/library.h"

namespace {

// The module types, in the order the host learns them; one line per family.
const RegisterFn kRegistrations[] = {
    nullptr, // keeps the list valid while it has no family
};

const BuildProfile kProfile{
    .name = "24K",
    .registrations = kRegistrations,
    .lastScanKind = REQ_WRITE_DO4,
    .hasSlotField = false,
    .baudRateCount = 7,
};

} // namespace

const BuildProfile& ThisBuild() {
    return kProfile;
}
