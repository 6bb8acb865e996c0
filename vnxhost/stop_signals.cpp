#include "vnxhost/stop_signals.h"

#include <signal.h>

namespace vnxhost {
namespace {

volatile std::sig_atomic_t received = 0;
struct sigaction previousInt {
}, previousTerm{};

extern "C" void Note(int signal) {
    received = signal;
}

void Install(int signal, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    // Reads and writes of the ports go on as if nothing came; the handler
    // falls back to the default, so that a second signal ends the program.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(signal, &action, previous);
}

} // namespace

StopSignals::StopSignals() {
    received = 0;
    Install(SIGINT, &previousInt);
    Install(SIGTERM, &previousTerm);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

const volatile std::sig_atomic_t& StopSignals::Received() {
    return received;
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a signal";
    }
}

} // namespace vnxhost
