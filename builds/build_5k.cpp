// QarLink_5K: what sets this build apart from the other two.
#include "families/analog/analog_families.h"
#include "host/library.h"

#include <iterator>

namespace {

// The module types, in the order the host learns them; one line per family.
const RegisterFn kRegistrations[] = {
    Kr2019_Register,
    Kr2054_Register,
    Kr2054p_Register,
    Kr2007_Register,
};

const BuildProfile kProfile{
    "5K", kRegistrations, static_cast<int>(std::size(kRegistrations)), false, 6,
};

} // namespace

const BuildProfile& ThisBuild() {
    return kProfile;
}
