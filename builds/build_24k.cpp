// QarLink_24K: what sets this build apart from the other two.
#include "host/library.h"

#include <iterator>

namespace {

// The module types, in the order the host learns them; one line per family.
const RegisterFn kRegistrations[] = {
    nullptr, // keeps the list valid while it has no family
};

const BuildProfile kProfile{
    "24K", kRegistrations, static_cast<int>(std::size(kRegistrations)), false, 7, false,
};

} // namespace

const BuildProfile& ThisBuild() {
    return kProfile;
}
