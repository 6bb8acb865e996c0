#include "modsim/pacing.h"

#include <algorithm>

namespace modsim {

double CharacterMs(int baud, const LineFrame& frame) {
    if (baud <= 0)
        return 0.0;
    const int bits = 1 + frame.dataBits + (frame.parity ? 1 : 0) + frame.stopBits;
    return 1000.0 * bits / baud;
}

double Pacing::ReplyStart(double arrivalMs, size_t commandLength) const {
    // The command occupies the wire for its own length; the reply follows after
    // the turnaround, and not before the line is free.
    double commandEnd = std::max(arrivalMs, rxFirstMs + (commandLength + 1) * charMs);
    return std::max(commandEnd, lineFreeMs) + turnaroundMs;
}

// A character is in only when its last stop bit is: each byte leaves at the
// end of its own wire time.
void Pacing::Queue(const std::string& bytes, double start, bool split) {
    double t = start;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (split && i > 0 && i % std::max<size_t>(1, bytes.size() / 3) == 0)
            t += 15; // a pause in the middle of the reply
        t += charMs;
        out.push_back({t, bytes[i]});
    }
    lineFreeMs = t;
}

void Pacing::QueueUnasked(const std::string& bytes, double nowMs, double overMs) {
    if (bytes.empty())
        return;
    double start = std::max(nowMs, out.empty() ? 0.0 : out.back().dueMs);
    double step = std::max(charMs, overMs / static_cast<double>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        out.push_back({start + static_cast<double>(i + 1) * step, bytes[i]});
    lineFreeMs = std::max(lineFreeMs, start + static_cast<double>(bytes.size()) * step);
}

DueOutput Pacing::TakeDue(double nowMs) {
    DueOutput due;
    while (!out.empty() && out.front().dueMs <= nowMs) {
        if (out.front().close) {
            due.close = true;
            due.reopenMs = out.front().reopenMs;
            break;
        }
        if (Held())
            break;
        due.bytes += out.front().byte;
        out.pop_front();
        if (allowance)
            --*allowance;
    }
    return due;
}

} // namespace modsim
