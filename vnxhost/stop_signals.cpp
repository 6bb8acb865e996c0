#include "vnxhost/stop_signals.h"

#include <array>
#include <signal.h>

namespace vnxhost {
namespace {

struct StopSignal {
    int number;
    const char* name;
    bool keptIgnored; // as nohup leaves SIGHUP to a program
    // A closed terminal hangs up more than once (the shell hands its own
    // on): a second SIGHUP is no user in a hurry.
    bool repeats;
};
// Those whose default action ends the program, and that a user or the
// system sends to end it: none of them may lose the samples.
constexpr std::array<StopSignal, 5> kStopSignals{{
    {SIGHUP, "SIGHUP", true, true},
    {SIGINT, "SIGINT", false, false},
    {SIGTERM, "SIGTERM", false, false},
    {SIGUSR1, "SIGUSR1", true, false},
    {SIGUSR2, "SIGUSR2", true, false},
}};

volatile std::sig_atomic_t received = 0;
std::array<struct sigaction, kStopSignals.size()> previous{};
std::array<bool, kStopSignals.size()> noted{}; // those this run notes
// Made before any signal comes: the handler only hands them on, so that it
// writes nothing on the stack it interrupted.
struct sigaction noting {
}, ending{}, ignoring{};

void Handle(const struct sigaction& action, const struct sigaction& repeated) {
    for (size_t i = 0; i < kStopSignals.size(); ++i)
        if (noted[i])
            sigaction(kStopSignals[i].number, kStopSignals[i].repeats ? &repeated : &action,
                      nullptr);
}

extern "C" void Note(int signal) {
    // Two at once: the first one names the stop.
    if (received == 0)
        received = signal;
    // A second signal of any of them ends the program.
    Handle(ending, ignoring);
}

} // namespace

StopSignals::StopSignals() {
    received = 0;
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        sigaction(kStopSignals[i].number, nullptr, &previous[i]);
        noted[i] = !kStopSignals[i].keptIgnored || previous[i].sa_handler != SIG_IGN;
    }
    for (struct sigaction* action : {&noting, &ending, &ignoring}) {
        sigemptyset(&action->sa_mask);
        // Reads and writes of the ports go on as if nothing came.
        action->sa_flags = SA_RESTART;
    }
    noting.sa_handler = Note;
    ending.sa_handler = SIG_DFL;
    ignoring.sa_handler = SIG_IGN;
    Handle(noting, noting);
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < kStopSignals.size(); ++i)
        sigaction(kStopSignals[i].number, &previous[i], nullptr);
}

const volatile std::sig_atomic_t& StopSignals::Received() {
    return received;
}

const char* SignalName(int signal) {
    for (const StopSignal& s : kStopSignals)
        if (s.number == signal)
            return s.name;
    return "a signal";
}

} // namespace vnxhost
