// What the scheduler keeps of each module on each port: whether it rests
// after its requests went unanswered, and its record, by which a request
// held up by it names it.
#pragma once

#include "host/records.h"
#include "platform/wintypes.h"

namespace portmodules {

// Everything forgotten: a new experiment.
void Forget();

// The module's record, as its last request began.
void Seen(int com, int address, const ModuleRecord* module);
const ModuleRecord* RecordOf(int com, int address);

// A request of the module that began at `begunAt` ended at `now` with every
// attempt timed out.
void Unanswered(int com, int address, DWORD begunAt, DWORD now);
// The module went unanswered often enough in a row that its requests are
// asked once, a probe: true between its rests too.
bool Probed(int com, int address);
// Its requests skip their turns now; any line of it ends that. The clock is
// read only for a module that went unanswered: a tick read costs a tick on
// the test clock.
bool Resting(int com, int address);

} // namespace portmodules
