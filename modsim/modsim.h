// Module simulator: plays serial I/O modules on pseudo-terminals. Each port is
// linked as "COMn" into a folder, which the library finds through VNX_COM_DIR.
// The simulator runs on a thread of its own; the code under test keeps the
// caller's thread.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace modsim {

// Where a simulated module takes its analog values from.
struct ValueSource {
    enum class Kind { Constant, Ramp };
    Kind kind = Kind::Constant;
    double value = 0.0;           // the constant, or the ramp's next value
    double step = 0.0;            // ramp: added per read
    double low = 0.0, high = 0.0; // ramp: wraps from above high back to low
    static ValueSource Constant(double v) { return {Kind::Constant, v, 0, 0, 0}; }
    static ValueSource Ramp(double from, double step, double low, double high) {
        return {Kind::Ramp, from, step, low, high};
    }
    double Next();
};

// How "$AA6" answers: where the input bits stand in the reply.
enum class Di6Layout {
    At3,     // "!" "00" <inputs> "00"
    At1,     // "!" <inputs> "0000"
    Word16,  // "!" <inputs 15..8> <inputs 7..0> "00"
    Dword32, // "!" "00" <inputs 7..0> <15..8> <23..16> <31..24>
};

// Replies that go wrong, for the next `count` commands the module answers.
enum class Fault {
    None,
    Silent,        // no reply at all
    Question,      // "?AA"
    WrongChecksum, // the reply's checksum is off by one
    Split,         // the reply leaves in several pieces with pauses between
    Overlong,      // 200 characters and a CR
    Garbage,       // bytes that are no reply, then a CR
    Late,          // the reply comes `lateMs` later than normal
    ClosePort,     // the port disappears instead of answering
    Truncated,     // only the first half of the reply, without its CR
    NoiseBurst,    // 200 random bytes (CRs among them) instead of the reply
};

// Fault kinds by the names the modsim program takes ("silent", "late", ...).
const char* FaultName(Fault fault);
std::optional<Fault> FaultNamed(std::string_view name);
// Every kind that makes a reply go wrong.
std::vector<Fault> AllFaults();

// Faults drawn at random: each command a module answers goes wrong with
// probability `rate`, in one of `kinds`, each kind once in a shuffled round.
// A late reply comes a random 0..lateMs later; a port that a fault closed
// comes back after `reopenMs` under the same link.
struct RandomFaults {
    std::vector<Fault> kinds;
    double rate = 0.0;
    uint32_t seed = 1;
    int lateMs = 2000;
    int reopenMs = 500;
};

// The frame of one character on the line: a start bit, the data bits, a
// parity bit when there is parity, the stop bits.
struct LineFrame {
    int dataBits = 8;
    bool parity = false;
    int stopBits = 1;
};
// Wire time of one character at `baud` bits per second (0: none).
double CharacterMs(int baud, const LineFrame& frame);

// A value that tells module and channel apart: the address as the whole
// number, the channel in hundredths (module 0x12, channel 3: 18.03).
double DistinctValue(int address, int channel);

// `count` random bytes, as line noise brings them; the same seed, the same bytes.
std::string Noise(size_t count, uint32_t seed);

struct SimModule;
// A command handler: gets the command text after the address (checksum and CR
// removed) and answers the reply text without checksum and CR, or nothing.
using Handler = std::function<std::optional<std::string>(SimModule&, std::string_view rest)>;
struct CommandRule {
    char lead;          // '$', '#', '%', '@', '~'
    std::string prefix; // text after the address that the rule matches
    Handler handler;
    bool exact = false; // the rest must equal the prefix
};

// Adds command rules for a model number. They are tried before the common
// rules, longest prefix first. Families put their configuration commands here.
void AddModelCommands(int model, std::vector<CommandRule> rules);
// The families' rules, added once by the first simulator.
void AddAnalogInputCommands();
void AddDigitalModuleCommands();
// What a slot controller answers besides the common commands.
const std::vector<CommandRule>& SlotControllerRules();

// Input lines that change by themselves: pattern i holds for `stepMs` of
// module time from i x stepMs on, the list repeating. Empty: the lines stay
// as digitalIn says.
struct LineSchedule {
    std::vector<uint32_t> patterns;
    double stepMs = 1000.0;
};

// A module's own watchdog as its set-up commands leave it. While it is on,
// the host's keep-alive "~**" must come within timeMs of the last one (or of
// the set-up); else the outputs take the safe value once, and the module
// reports itself tripped until "~AA1" or a new set-up.
struct ModuleWatchdog {
    bool units53ms = false; // "$AAF" reports a time unit of 53 ms, else 100 ms
    bool on = false;
    double timeMs = 0.0;
    uint32_t safeValue = 0;
    double lastSignMs = 0.0; // module time of the last keep-alive or set-up
    bool counting = false;   // no trip since lastSignMs
    bool tripped = false;
    int trips = 0;
};

// A card in a slot of a controller: what it is, and its lines and values.
enum class CardKind {
    None,
    AnalogIn,
    AnalogOut,
    DigitalIn8,
    DigitalIn32,
    DigitalOut8,
    DigitalOut32
};
struct SimCard {
    CardKind kind = CardKind::None;
    std::string code = "00"; // the two characters the controller's type reply holds for the slot
    std::array<ValueSource, 8> analog{};      // analog input channels
    std::array<double, 8> analogOut{};        // analog output channels as last written
    std::array<std::string, 8> outputSetup{}; // analog outputs: range and slew rate as last set
    uint32_t digitalIn = 0;
    uint32_t digitalOut = 0;
    int typeCode = 8;             // analog inputs: "$AASnB" reads it, "$AASnATTFF" sets it
    uint8_t channelEnable = 0xFF; // analog inputs: "$AASn6" reads it, "$AASn5MM" sets it
};

struct SimModule {
    int address = 1;
    int model = 5017;
    bool checksum = false;
    bool questionOnBadChecksum = false; // answer "?AA" instead of keeping silent
    int channels = 8;
    std::array<ValueSource, 16> analog{};
    uint32_t digitalIn = 0;  // input lines as the module reads them
    uint32_t digitalOut = 0; // output lines as last written (or set safe)
    LineSchedule inputSchedule;
    ModuleWatchdog watchdog;
    double clockMs = 0.0; // module time at the last tick
    char alarmMode = '0';
    Di6Layout di6 = Di6Layout::At3;
    int eventCount = 0;
    std::string configReply = "400600"; // after "!AA" in the reply to "$AA2"
    std::string lastWrite;              // the last command text that set an output
    uint8_t channelEnable = 0xFF;       // analog inputs: "$AA6" / "$AA5MM"
    std::array<int, 16> channelType{};  // universal inputs: module type code per channel
    // A slot controller answers for the cards in its slots 0 to 7 ("S" and
    // the slot after its address) and tells their types ("$AAT", "$AAT1").
    bool controller = false;
    std::array<SimCard, 8> cards{};
    // Reads an analog channel, moving a ramp on.
    double ReadChannel(int channel) { return analog[channel & 15].Next(); }
    std::string Addr() const; // the address as two upper-case hex digits
    // Brings the module to the module time `nowMs`: scheduled input lines,
    // and a watchdog trip that fell due.
    void Tick(double nowMs);
    // The host's keep-alive "~**" reached the module.
    void KeepAlive(double nowMs);
};

struct ReceivedLine {
    int com = 0;
    std::string text;          // as received, without the CR
    double ms = 0.0;           // arrival of the CR, since the simulator was made
    Fault fault = Fault::None; // what went wrong with the reply to it
    int lateMs = 0;            // how much later a late reply left
};

class Port;

class Simulator {
  public:
    // Ports are linked into `folder` (made when missing) as "COMn".
    explicit Simulator(std::string folder);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates a pseudo-terminal and links it as COMn. Returns false on failure.
    bool AddPort(int com);
    // Adds a module on a port; the returned pointer stays valid. Change its
    // fields only through Edit, which holds the simulator's lock.
    SimModule* AddModule(int com, const SimModule& module);
    void Edit(const std::function<void()>& change);

    // Line pacing of a port: each character leaves at the end of its wire
    // time at `baud` in `frame` (0 sends at once), and a command is taken as
    // received after its own wire time.
    void SetPacing(int com, int baud, double turnaroundMs, LineFrame frame = {});

    void InjectFault(int com, int address, Fault fault, int count = 1, int lateMs = 0);
    // Faults at random on every port, besides those injected one by one.
    void SetRandomFaults(const RandomFaults& faults);
    // How many replies went wrong by each kind so far.
    std::vector<std::pair<Fault, uint64_t>> FaultCounts() const;
    // Closes a port's pseudo-terminal and removes its link, or makes a fresh
    // one under the same link. The old terminal is hung up on return.
    void ClosePort(int com);
    bool ReopenPort(int com);
    // Lets only the next `bytes` characters of a port leave until ResumeOutput,
    // so a test decides when the rest of a reply arrives. Held characters count
    // as not sent for WaitIdle.
    void HoldOutputAfter(int com, size_t bytes);
    void ResumeOutput(int com);
    // Bytes that leave a port unasked, now and spread over `overMs`: noise on
    // the line, or a module's line that nobody waits for.
    void SendUnasked(int com, const std::string& bytes, double overMs = 0);

    void Start();
    void Stop();

    std::vector<ReceivedLine> Lines() const;
    void ClearLines();
    // Waits (real time) until `count` lines have arrived; false on time-out.
    bool WaitForLines(size_t count, int timeoutMs = 3000) const;
    // Waits until every reply due so far has left the simulator.
    bool WaitIdle(int timeoutMs = 3000) const;
    // Bytes sent by the simulator so far (all ports).
    uint64_t BytesSent() const;
    uint64_t BytesReceived() const;

    const std::string& Folder() const { return folder_; }
    double NowMs() const;

    // The modules' own clock (input schedules, module watchdogs). It follows
    // NowMs until a test holds it at 0; then only AdvanceModuleTime moves it,
    // and a watchdog that falls due trips before that call returns.
    void HoldModuleTime();
    void AdvanceModuleTime(double ms);
    double ModuleTimeMs() const;

  private:
    void Run();
    void HandleLine(Port& port, const std::string& line, double arrivalMs);
    double ReplyStart(Port& port, double arrivalMs, size_t commandLength) const;
    void Queue(Port& port, const std::string& bytes, double start, bool split);
    void ScheduleReply(Port& port, const std::string& bytes, double arrivalMs,
                       size_t commandLength);
    Port* FindPort(int com);
    void CloseAndAwaitRelease(Port& port, std::unique_lock<std::mutex>& lock);
    double ModuleTime() const; // with the lock held
    void TickModules();

    std::string folder_;
    std::vector<std::unique_ptr<Port>> ports_;
    mutable std::mutex mutex_;
    std::condition_variable polled_;
    uint64_t pollRounds_ = 0; // polls the simulator thread has come back from
    std::vector<ReceivedLine> lines_;
    std::thread thread_;
    bool running_ = false;
    uint64_t sent_ = 0, received_ = 0;
    std::chrono::steady_clock::time_point origin_;
    std::optional<double> heldModuleMs_;
    RandomFaults random_;
    std::mt19937 randomEngine_;
    std::vector<Fault> faultBag_;
    std::map<Fault, uint64_t> faultCounts_;
};

// Checksum of a command or reply text: the byte sum, modulo 256.
uint8_t Checksum(std::string_view text);

} // namespace modsim
