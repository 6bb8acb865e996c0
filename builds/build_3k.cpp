// QarLink_3K: what sets this build apart from the other two.
#include "bus/scan_kinds.h"
#include "host/library.h"

namespace {

// The module types, in the order the host learns them; one line per family.
const RegisterFn kRegistrations[] = {
    nullptr, // keeps the list valid while it has no family
};

const BuildProfile kProfile{
    .name = "3K",
    .registrations = kRegistrations,
    .lastScanKind = REQ_WRITE_SLOT_DO16,
    .hasSlotField = true,
    .baudRateCount = 6,
};

} // namespace

const BuildProfile& ThisBuild() {
    return kProfile;
}
