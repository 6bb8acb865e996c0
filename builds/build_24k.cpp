// QarLink_24K: what sets this build apart from the other two.
#include "builds/registration_list.h"
#include "bus/scan_kinds.h"
#include "host/library.h"

#define VNX_FAMILY VNX_FAMILY_DECLARATION
#include "builds/families_24k.inc"
#undef VNX_FAMILY

namespace {

// The module types, in the order the host learns them (null entries are skipped).
const RegisterFn kRegistrations[] = {
#define VNX_FAMILY VNX_FAMILY_REGISTRATION
#include "builds/families_24k.inc"
#undef VNX_FAMILY
    nullptr,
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
