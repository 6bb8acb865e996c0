// Replies that go wrong: the kinds, those injected one by one, those drawn at
// random, and what each makes of a reply's bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace modsim {

// Replies that go wrong, for the next `count` commands the module answers.
enum class Fault {
    None,
    Silent,        // no reply at all
    Question,      // "?AA"
    WrongChecksum, // the reply's checksum is off by one
    Split,         // the reply leaves in several pieces with pauses between
    Overlong,      // 200 characters and a CR
    Garbage,       // bytes that are no reply, then a CR
    Late,          // the reply comes `lateMs` later than normal, later replies behind it
    ClosePort,     // the port disappears instead of answering
    Truncated,     // only the first half of the reply, without its CR
    NoiseBurst,    // 200 random bytes (CRs among them) instead of the reply
    // The reply comes `lateMs` later than normal, at its own time whatever
    // else is on the line: other modules' later replies go before it or over
    // it, and its module takes no command addressed to it until it has left.
    Unordered,
    // As Unordered, but its module takes the commands it gets meanwhile and
    // answers them in order after the late line, each at its own time and
    // beginning within the longest reply time of its own command.
    Queued,
    // The port disappears instead of answering and comes back after more
    // than a second (a device pulled out and plugged in again).
    Away,
};

// Fault kinds by the names the modsim program takes ("silent", "late", ...).
const char* FaultName(Fault fault);
std::optional<Fault> FaultNamed(std::string_view name);
// Every kind that makes a reply go wrong.
std::vector<Fault> AllFaults();
// The kinds whose reply comes `lateMs` later than normal.
inline bool ComesLate(Fault fault) {
    return fault == Fault::Late || fault == Fault::Unordered || fault == Fault::Queued;
}

// The longest time from a command's send to the beginning of its reply that
// a module on the bus may take.
constexpr double kLongestReplyMs = 2000;

// Faults drawn at random: each command a module answers goes wrong with
// probability `rate`, in one of `kinds`, each kind once in a shuffled round.
// A late, unordered or queued reply comes a random 0..lateMs later; a port
// that a fault closed comes back after `reopenMs` under the same link, one
// gone away after a random min(1001, awayMs)..awayMs.
struct RandomFaults {
    std::vector<Fault> kinds;
    double rate = 0.0;
    uint32_t seed = 1;
    int lateMs = 2000;
    int reopenMs = 500;
    int awayMs = 3000;
};

// `count` random bytes, as line noise brings them; the same seed, the same bytes.
std::string Noise(size_t count, uint32_t seed);

// A fault a test put on the next `count` replies of one module (negative:
// all), to any command or to those beginning with `command`. For Away,
// `lateMs` is how long the port stays away.
struct InjectedFault {
    int address;
    Fault fault;
    int count;
    int lateMs;
    std::string command;
};

// What goes wrong with one reply.
struct DrawnFault {
    Fault fault = Fault::None;
    int lateMs = 0;
    double reopenMs = -1; // a closed port comes back that much later (negative: never)
};

class FaultSource {
  public:
    void SetRandom(const RandomFaults& faults);
    // The fault of the next reply of module `address` to `command`: one
    // injected on its port first, else one drawn at random. Counted by kind.
    DrawnFault Next(std::vector<InjectedFault>& injected, int address, std::string_view command);
    std::vector<std::pair<Fault, uint64_t>> Counts() const;

  private:
    RandomFaults random_;
    std::mt19937 engine_;
    std::vector<Fault> bag_;
    std::map<Fault, uint64_t> counts_;
};

// The bytes that leave for the reply `text` of module `address` as `fault`
// spoils them, with its checksum (when the module uses them) and CR.
std::string ReplyBytes(const std::string& text, const std::string& address, bool checksum,
                       Fault fault, uint32_t noiseSeed);

} // namespace modsim
