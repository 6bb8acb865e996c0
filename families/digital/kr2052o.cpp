// kr2052o: the four relays of the module whose inputs kr2052i reads, written
// only when a relay changes.
#include "families/digital/kr2052.h"

TMPL_ENTRY_POINTS(Kr2052o, kr2052::kOutput)
