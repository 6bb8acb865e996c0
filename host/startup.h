// Start-up, shutdown, menu commands and help; declared with the library state
// they set.
#pragma once

#include "host/library.h"
