/*
 * Draws a one-line run status on standard error and keeps other output from mixing with it. When
 * standard error is a terminal, the constructor swaps the global stderr for a line-buffered stream
 * whose writes first erase the line and then go straight to the descriptor. The destructor swaps
 * stderr back and erases the line. Update redraws at most once a second, cut to the terminal's
 * width.
 */
#include "vnxhost/progress_line.h"

#include "vnxhost/silences.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace vnxhost {
namespace {

// Loops over short writes; an error or a zero return ends it silently.
void WriteAll(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void WriteAll(const std::string& text) {
    WriteAll(text.data(), text.size());
}

// Columns of the terminal; a line that wraps could no longer be redrawn in place.
size_t Columns() {
    // Returns one column less than the width, and 79 when the size is unknown.
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col - 1u;
    return 79;
}

} // namespace

// Every output of every module counts. Samples are summed, blocks are the fewest any output
// released (0 with no outputs), and outputs with gaps at now are counted. Example: "run: 12 of 60
// s, blocks 3 of 10, 1200 samples, 1 output with gaps".
std::string ProgressText(const std::vector<ModuleInstance*>& modules, double now,
                         double totalSeconds, int totalBlocks) {
    size_t samples = 0;
    size_t fewestBlocks = SIZE_MAX;
    int withGaps = 0;
    for (const ModuleInstance* m : modules)
        for (int k = 0; k < m->record.outputCount; ++k) {
            const auto& blocks = ReleasedBlocks(&m->connectors[k]);
            for (const ReleasedBlock& b : blocks)
                samples += b.samples.size();
            fewestBlocks = std::min(fewestBlocks, blocks.size());
            withGaps += !SilencesOfOutput(*m, k, now).empty();
        }
    char text[160];
    int length = std::snprintf(text, sizeof text, "run: %.0f", now);
    if (totalSeconds > 0)
        length += std::snprintf(text + length, sizeof text - length, " of %g", totalSeconds);
    length += std::snprintf(text + length, sizeof text - length, " s");
    if (totalBlocks > 0)
        length += std::snprintf(text + length, sizeof text - length, ", blocks %zu of %d",
                                fewestBlocks == SIZE_MAX ? 0 : fewestBlocks, totalBlocks);
    std::snprintf(text + length, sizeof text - length, ", %zu samples, %d output%s with gaps",
                  samples, withGaps, withGaps == 1 ? "" : "s");
    return text;
}

ProgressLine::ProgressLine(double totalSeconds, int totalBlocks)
    : totalSeconds_(totalSeconds), totalBlocks_(totalBlocks),
      lastDrawn_(std::chrono::steady_clock::now()) {
    if (!::isatty(STDERR_FILENO))
        return;
    // Whatever else goes to standard error meanwhile (warnings, message
    // boxes, the plug-ins' own lines) takes the line's place first.
    cookie_io_functions_t io{nullptr, WriteThrough, nullptr, nullptr};
    std::FILE* through = ::fopencookie(this, "w", io);
    if (!through)
        return;
    // Flushes what stderr holds before it is replaced, so nothing queued is lost.
    std::fflush(stderr);
    std::setvbuf(through, nullptr, _IOLBF, 0);
    terminal_ = stderr;
    stderr = through;
}

ProgressLine::~ProgressLine() {
    if (!terminal_)
        return;
    std::FILE* through = stderr;
    stderr = terminal_;
    // Closing sends any rest through WriteThrough before the line is erased.
    std::fclose(through);
    Erase();
}

ssize_t ProgressLine::WriteThrough(void* self, const char* data, size_t size) {
    static_cast<ProgressLine*>(self)->Erase();
    WriteAll(data, size);
    return static_cast<ssize_t>(size);
}

void ProgressLine::Erase() {
    if (shown_)
        WriteAll("\r\033[K");
    shown_ = false;
}

void ProgressLine::Update(const std::vector<ModuleInstance*>& modules, double now) {
    if (!terminal_)
        return;
    const auto real = std::chrono::steady_clock::now();
    if (real - lastDrawn_ < std::chrono::seconds(1))
        return;
    lastDrawn_ = real;
    // Pending text goes out first through WriteThrough, which erases the old line, so the new one
    // is drawn after it.
    std::fflush(stderr);
    std::string text = ProgressText(modules, now, totalSeconds_, totalBlocks_);
    text.resize(std::min(text.size(), Columns()));
    WriteAll("\r" + text + "\033[K");
    shown_ = true;
}

} // namespace vnxhost
