// QarLink_3K: what sets this build apart from the other two.
#include "builds/registration_list.h"
#include "bus/scan_kinds.h"
#include "host/library.h"

#define VNX_FAMILY VNX_FAMILY_DECLARATION
#include "builds/families_3k.inc"
#undef VNX_FAMILY

namespace {

// The module types, in the order the host learns them (null entries are skipped).
const RegisterFn kRegistrations[] = {
#define VNX_FAMILY VNX_FAMILY_REGISTRATION
#include "builds/families_3k.inc"
#undef VNX_FAMILY
    nullptr,
};

const BuildProfile kProfile{
    .name = "3K",
    .registrations = kRegistrations,
    .lastScanKind = REQ_WRITE_SLOT_AO, // with its own slot kinds 29 to 34
    .hasSlotField = true,
    .baudRateCount = 6,
};

} // namespace

const BuildProfile& ThisBuild() {
    return kProfile;
}
