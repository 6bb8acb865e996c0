/*
 * Implements module.h: analog sources that step on each read, watchdog bookkeeping, scheduled
 * input lines with the rising edges they produce, and the hexadecimal and fixed-width forms
 * replies are built from. Tick and KeepAlive only move the clock, the lines and the watchdog's
 * timing; setting outputs safe is left to whoever sees FallsDue return true.
 */
#include "modsim/module.h"

#include <algorithm>
#include <cstdio>

namespace modsim {

double ValueSource::Next() {
    double v = value;
    if (kind == Kind::Ramp) {
        // The value read is returned before the step, so a ramp from 0, step 4, low 0, high 10
        // reads 0, 4, 8, 0.
        value += step;
        if (value > high)
            value = low;
    }
    return v;
}

double DistinctValue(int address, int channel) {
    return address + channel / 100.0;
}

void ModuleWatchdog::Switch(bool switchOn, double time, double nowMs) {
    on = switchOn;
    timeMs = time;
    lastSignMs = nowMs;
    counting = switchOn;
    tripped = false;
}

bool ModuleWatchdog::FallsDue(double nowMs) {
    if (!on || !counting || nowMs - lastSignMs < timeMs)
        return false;
    // Clearing counting makes this true once per lapse; only KeepAlive or Switch starts the count
    // again.
    counting = false;
    tripped = true;
    ++trips;
    return true;
}

std::string SimModule::Addr() const {
    return Hex(static_cast<uint32_t>(address));
}

namespace {
double StepOf(const LineSchedule& schedule) {
    // At least 1 ms, so the division below never divides by zero or by a tiny step.
    return std::max(schedule.stepMs, 1.0);
}
// The pattern that holds at module time `ms`, counted from the first.
int64_t PatternAt(const LineSchedule& schedule, double ms) {
    return static_cast<int64_t>(std::max(ms, 0.0) / StepOf(schedule));
}
} // namespace

uint64_t LineSchedule::RisingEdges(int line, double fromMs, double toMs) const {
    // Only changes after fromMs count, so the pattern holding at fromMs is skipped.
    const int64_t first = PatternAt(*this, fromMs) + 1;
    const int64_t last = PatternAt(*this, toMs);
    if (patterns.empty() || toMs <= fromMs || last < first)
        return 0;
    const auto n = static_cast<int64_t>(patterns.size());
    const auto on = [&](int64_t k) { return (patterns[static_cast<size_t>(k % n)] >> line) & 1u; };
    // Pattern k takes over from pattern k - 1: an edge where the line comes on.
    const auto risesAt = [&](int64_t k) { return !on(k + n - 1) && on(k) ? 1u : 0u; };
    uint64_t perRound = 0;
    for (int64_t k = 0; k < n; ++k)
        perRound += risesAt(k);
    // Any n consecutive patterns hold every change once, so whole rounds are counted without a
    // loop. With patterns {0, 1} and step 1000, 0 to 3500 ms gives 2 edges.
    const int64_t rounds = (last - first + 1) / n;
    uint64_t edges = static_cast<uint64_t>(rounds) * perRound;
    for (int64_t k = first + rounds * n; k <= last; ++k)
        edges += risesAt(k);
    return edges;
}

void SimModule::Tick(double nowMs) {
    clockMs = nowMs;
    const auto& patterns = inputSchedule.patterns;
    if (!patterns.empty())
        digitalIn =
            patterns[static_cast<size_t>(PatternAt(inputSchedule, nowMs)) % patterns.size()];
}

void SimModule::KeepAlive(double nowMs) {
    clockMs = nowMs;
    if (watchdog.on) {
        watchdog.lastSignMs = nowMs;
        // The tripped flag stays set, so a module keeps reporting a trip after a keep-alive.
        watchdog.counting = true;
    }
}

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    const int shown = std::clamp(digits, 1, 8);
    // Keeps the lowest digits, so Hex(0x1A5) gives "A5".
    return text + (8 - shown);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<uint32_t> HexValue(std::string_view digits) {
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return value;
}

std::optional<uint32_t> HexAt(std::string_view text, size_t at, size_t digits) {
    if (text.size() < at + digits)
        return std::nullopt;
    return HexValue(text.substr(at, digits));
}

std::string Value7(double value) {
    char text[32];
    // Value 5 gives "+05.000".
    std::snprintf(text, sizeof text, "%+07.3f", value);
    return text;
}

} // namespace modsim
