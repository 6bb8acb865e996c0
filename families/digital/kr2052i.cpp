// kr2052i: the four inputs of the relay module whose relays kr2052o drives.
#include "families/digital/kr2052.h"

TMPL_ENTRY_POINTS(Kr2052i, kr2052::kInput)
