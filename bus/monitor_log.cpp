#include "bus/monitor_log.h"

#include <cstdio>

namespace {

// The entry's text, bounded even when the ring holds no NUL.
std::string entryText(const MonitorEntry& entry) {
    size_t n = 0;
    while (n < sizeof entry.text && entry.text[n] != '\0')
        ++n;
    return std::string(entry.text, n);
}

} // namespace

std::string MonitorListLine(const MonitorEntry& entry, int number, double seconds) {
    char line[96];
    std::string text = entryText(entry);
    if (entry.com != 0)
        std::snprintf(line, sizeof line, "%d:\tCOM%d \t%.2f sec\t%c\t%s", number, entry.com,
                      seconds, entry.direction, text.c_str());
    else
        std::snprintf(line, sizeof line, "%d:\t-- ! --\t%.2f sec\t%c\t%s", number, seconds,
                      entry.direction, text.c_str());
    return line;
}

std::string MonitorFileLine(const MonitorEntry& entry, int number, double seconds) {
    char line[96];
    std::string text = entryText(entry);
    // The file is read on the host's system: lines end in CR LF.
    if (entry.com != 0)
        std::snprintf(line, sizeof line, "%d:\tCOM%d \t%.2f sec\t%c %s\r\n", number, entry.com,
                      seconds, entry.direction, text.c_str());
    else
        std::snprintf(line, sizeof line, "%d:\t--!--\t%.2f sec\t%c %s\r\n", number, seconds,
                      entry.direction, text.c_str());
    return line;
}

void MonitorWriteFile(FILE* file) {
    int count = MonitorCount();
    for (int i = 0; i < count; ++i) {
        const MonitorEntry* entry = MonitorEntryAt(i);
        if (!entry)
            break;
        std::string line =
            MonitorFileLine(*entry, MonitorEntryNumber(i, count), MonitorSeconds(*entry));
        std::fputs(line.c_str(), file);
    }
    std::fclose(file);
}
