// The MeasureParams block a new module starts with.
#pragma once

#include "host/measure_params.h"

// The defaults when no module is active, else a copy of the block of the
// module entered last.
void DefaultMeasureParams(MeasureParams* params);
