// Character pacing: the bytes due to leave a port, each at the end of its own
// wire time, in the order of those times; when a reply may start; and what
// the wire makes of two lines sent over each other.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace modsim {

// The frame of one character on the line: a start bit, the data bits, a
// parity bit when there is parity, the stop bits.
struct LineFrame {
    int dataBits = 8;
    bool parity = false;
    int stopBits = 1;
};
// Wire time of one character at `baud` bits per second (0: none).
double CharacterMs(int baud, const LineFrame& frame);

struct OutByte {
    double dueMs;
    char byte;
    bool close = false;   // the port goes away at this point instead
    double reopenMs = -1; // and comes back that much later (negative: never)
    bool ownTime = false; // of a line sent at its own time, not after the line before
};

// What the wire holds where two characters went over each other: neither
// printable nor CR, so that neither line arrives intact.
constexpr char kCollided = '\xFF';

// What may leave a port now.
struct DueOutput {
    std::string bytes;
    bool close = false; // the port goes away after them
    double reopenMs = -1;
};

struct Pacing {
    double charMs = 0; // wire time of one character; 0: no pacing
    double turnaroundMs = 0;
    double lineFreeMs = 0;           // the simulated wire is busy sending until then
    double rxFirstMs = 0;            // arrival of the first character of the line being received
    std::deque<OutByte> out;         // by due time
    std::optional<size_t> allowance; // characters that may still leave while held

    bool Held() const { return allowance && *allowance == 0; }
    // When a reply to a command of `commandLength` characters whose CR
    // arrived at `arrivalMs` starts: after the command and the turnaround,
    // and where `afterLine`, once the line is free.
    double ReplyStart(double arrivalMs, size_t commandLength, bool afterLine = true) const;
    // Queues `bytes` from `start` on; `split` pauses in the middle. Later
    // lines wait until the line is free; one sent at its `ownTime` is
    // waited for by none, and where its characters and another line's
    // overlap on the wire, they collide. Returns when its last byte is due.
    double Queue(const std::string& bytes, double start, bool split, bool ownTime = false);
    // Queues bytes nobody asked for, spread over `overMs` from `nowMs` on,
    // after the lines that wait their turn.
    void QueueUnasked(const std::string& bytes, double nowMs, double overMs);
    // The port goes away at `atMs` and comes back `reopenMs` later (negative: never).
    void QueueClose(double atMs, double reopenMs);
    // Takes what is due by `nowMs` and not held back.
    DueOutput TakeDue(double nowMs);

  private:
    // Puts a line's bytes among those queued, by their times.
    void Place(const std::vector<OutByte>& line);
};

} // namespace modsim
