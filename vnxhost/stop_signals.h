// Signals that would end the program during an experiment: Ctrl-C (SIGINT),
// SIGTERM, SIGHUP (its terminal closed), SIGUSR1 and SIGUSR2. The run
// stops as the host's Stop stops it, and what was sampled is kept. The
// handler only notes the signal; the run loop reads the note between its
// cycles.
#pragma once

#include <csignal>

namespace vnxhost {

// While one lives, those signals are noted instead of ending the program;
// a second one of them ends it at once (the system's default action), for
// a stop that hangs. The previous handlers come back at its end.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that came, 0 while none did.
    static const volatile std::sig_atomic_t& Received();
};

// "SIGINT", "SIGHUP", ...
const char* SignalName(int signal);

} // namespace vnxhost
