// QarLink_5K: what sets this build apart from the other two.
#include "bus/scan_kinds.h"
#include "families/analog/analog_families.h"
#include "host/library.h"

namespace {

// The module types, in the order the host learns them; one line per family.
const RegisterFn kRegistrations[] = {
    Kr2019_Register,
    Kr2054_Register,
    Kr2054p_Register,
    Kr2007_Register,
};

const BuildProfile kProfile{
    .name = "5K",
    .registrations = kRegistrations,
    .lastScanKind = REQ_WRITE_SLOT_DO16, // 27 and 28 with no family using them
    .hasSlotField = true,
    .baudRateCount = 6,
};

} // namespace

const BuildProfile& ThisBuild() {
    return kProfile;
}
