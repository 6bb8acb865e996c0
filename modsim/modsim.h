// Module simulator: the simulator, the modules it plays and the faults it
// injects, for the tests and the benchmark. The layout of modsim/ and how to
// add a module series: docs/modsim.md.
#pragma once

#include "modsim/faults.h"
#include "modsim/line.h"
#include "modsim/module.h"
#include "modsim/pacing.h"
#include "modsim/registry.h"
#include "modsim/simulator.h"
