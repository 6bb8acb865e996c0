/*
 * Reads and edits ini profile files on a POSIX system behind the Windows profile calls. Every call
 * reads the file anew: examine vets the path and reads the bytes, parse splits them into a
 * ProfileFile, and findSection and findKey locate entries by case-blind name. Reads go through
 * lookup. WritePrivateProfileString edits the parsed lines in memory, and writeFile joins them and
 * hands the whole text to WriteWholeFile. No state is kept between calls.
 */
#include "platform/profile.h"

#include "platform/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// lines and ends are parallel vectors. Insert and Erase change both together, because writeFile
// indexes ends[i] for each lines[i].
struct ProfileFile {
    std::vector<std::string> lines; // without their line ends
    std::vector<std::string> ends;  // each line's own end: "\r\n", "\n" or "" (the last)
    std::string lineEnd = "\n";     // a new line's: the file's first line's
    // False when the last line had no line end, so writeFile leaves that line bare again and the
    // file keeps its missing final newline.
    bool endsWithNewline = true;

    void Insert(size_t at, std::string line) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        ends.insert(ends.begin() + static_cast<std::ptrdiff_t>(at), lineEnd);
    }
    void Erase(size_t from, size_t to) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from),
                    lines.begin() + static_cast<std::ptrdiff_t>(to));
        ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(from),
                   ends.begin() + static_cast<std::ptrdiff_t>(to));
    }
};

// Only spaces and tabs are stripped, so "  a=b \t" gives "a=b". A line of blanks gives an empty
// string.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e + 1 - b);
}

bool sameNoCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// A byte no ini file holds: a control character other than the blanks and
// line ends of a text (and a DOS end-of-file mark).
bool binaryByte(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A;
}

// What a path holds when it is no regular file; empty for one.
std::string kindTrouble(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (S_ISFIFO(st.st_mode))
        return "is a FIFO (a named pipe), not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "is a device, not a file";
    if (!S_ISREG(st.st_mode))
        return "is no regular file";
    return "";
}

// Why the bytes of a file are no text.
std::string contentTrouble(const std::string& content) {
    // A byte-order mark is checked first, because UTF-16 text of ASCII characters holds zero bytes
    // that the scan below would otherwise report as binary.
    if (content.size() >= 2 && ((content[0] == '\xFF' && content[1] == '\xFE') ||
                                (content[0] == '\xFE' && content[1] == '\xFF')))
        return "is UTF-16 text, not the single-byte text of an ini file";
    const auto binary = std::ranges::find_if(
        content, [](char c) { return binaryByte(static_cast<unsigned char>(c)); });
    if (binary == content.end())
        return "";
    char text[80];
    // The position is 1-based: a NUL as the third byte gives "the byte 0x00 at position 3".
    std::snprintf(text, sizeof text, "holds binary data (the byte 0x%02X at position %zu)",
                  static_cast<unsigned char>(*binary),
                  static_cast<size_t>(binary - content.begin()) + 1);
    return text;
}

// A file looked at: whether something is at the path, why it cannot serve,
// and the bytes of one that can. Only a regular file is opened.
struct Examined {
    bool exists = false;
    bool read = false; // a regular file, read whole
    std::string trouble;
    std::string content;
};

Examined examine(const char* fileName) {
    Examined e;
    struct stat st {};
    // lstat does not follow links. When it fails, exists stays false and trouble stays empty, so a
    // write treats the path as a new file.
    if (::lstat(fileName, &st) != 0)
        return e;
    e.exists = true;
    // lstat saw a link, but stat follows it and fails with ENOENT, so the target is missing.
    if (S_ISLNK(st.st_mode) && ::stat(fileName, &st) != 0 && errno == ENOENT) {
        char target[PATH_MAX];
        // readlink writes no terminating NUL, so only length bytes are used. A failed call returns
        // -1, which is clamped to 0 and gives an empty target name.
        const ssize_t length = ::readlink(fileName, target, sizeof target - 1);
        e.trouble = "is a link to " +
                    std::string(target, static_cast<size_t>(std::max<ssize_t>(length, 0))) +
                    ", which does not exist";
        return e;
    }
    // Refuses a folder, FIFO or device by its path before any open is tried.
    if (!(e.trouble = NotAFileReason(fileName)).empty())
        return e;
    // Without waiting: what stands there may have changed since.
    const int fd = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        e.trouble = std::string("cannot be read: ") + std::strerror(errno);
        return e;
    }
    if (::fstat(fd, &st) == 0 && !(e.trouble = kindTrouble(st)).empty()) {
        ::close(fd);
        return e;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        e.content.append(buffer, static_cast<size_t>(n));
    if (n < 0)
        e.trouble = std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    // The file counts as read only when the loop ended at end of file, so a read error leaves read
    // false. Only then is the text checked for binary bytes.
    e.read = n == 0;
    if (e.read)
        e.trouble = contentTrouble(e.content);
    return e;
}

ProfileFile parse(const std::string& content) {
    ProfileFile file;
    // The style of the first line end decides the end of every added line: "a\r\nb\n" gives
    // "\r\n".
    size_t firstNewline = content.find('\n');
    bool crlf =
        firstNewline != std::string::npos && firstNewline > 0 && content[firstNewline - 1] == '\r';
    file.lineEnd = crlf ? "\r\n" : "\n";
    // Empty content counts as ending in a newline, so a first added line gets an end.
    file.endsWithNewline = content.empty() || content.back() == '\n';
    size_t start = 0;
    // "a\nb" gives the lines "a" and "b" with the ends "\n" and "". "a\n" gives only "a", because
    // the loop stops at the end of the content.
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        std::string line =
            content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string lineEnd = end == std::string::npos ? "" : "\n";
        // A '\r' on a last line without a '\n' stays in the line's text.
        if (!lineEnd.empty() && !line.empty() && line.back() == '\r') {
            line.pop_back();
            lineEnd = "\r\n";
        }
        file.lines.push_back(line);
        file.ends.push_back(lineEnd);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return file;
}

// A regular file's lines, or nothing. Binary content is read as it stands,
// as the system's reader does; only a write refuses it.
std::optional<ProfileFile> readFile(const char* fileName) {
    Examined e = examine(fileName);
    if (!e.read)
        return std::nullopt;
    return parse(e.content);
}

// Whole or not at all: a settings file cut short by a full device would
// lose the port table.
bool writeFile(const char* fileName, const ProfileFile& file) {
    std::string content;
    // An empty end belongs to a former last line that now has lines after it, so lineEnd takes its
    // place.
    for (size_t i = 0; i < file.lines.size(); ++i) {
        content += file.lines[i];
        if (i + 1 < file.lines.size() || file.endsWithNewline)
            content += file.ends[i].empty() ? file.lineEnd : file.ends[i];
    }
    return plat::WriteWholeFile(fileName, content);
}

bool isComment(const std::string& trimmed) {
    return !trimmed.empty() && trimmed[0] == ';';
}

// The section's name when the line is a section header.
std::optional<std::string> sectionName(const std::string& line) {
    // Text after the first ']' is ignored: "[ Ports ] x" names "Ports".
    std::string t = trim(line);
    if (t.size() < 2 || t[0] != '[')
        return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// The key of a "key=value" line.
std::optional<std::string> keyName(const std::string& line) {
    std::string t = trim(line);
    // A line starting with '[' is never a key, even one with '=' and no closing ']'.
    if (t.empty() || isComment(t) || t[0] == '[')
        return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    return trim(t.substr(0, eq));
}

std::string valueOf(const std::string& line) {
    // Callers pass only lines where keyName found an '='. One pair of enclosing quotes is
    // stripped: ' "x y" ' gives x y.
    std::string v = trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    return v;
}

struct SectionRange {
    size_t header; // index of the "[...]" line
    size_t end;    // one past its last line
};

std::optional<SectionRange> findSection(const ProfileFile& file, const char* section) {
    for (size_t i = 0; i < file.lines.size(); ++i) {
        auto name = sectionName(file.lines[i]);
        if (!name || !sameNoCase(*name, section))
            continue;
        size_t end = i + 1;
        // The section runs up to the next header. A later section with the same name is never
        // reached.
        while (end < file.lines.size() && !sectionName(file.lines[end]))
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> findKey(const ProfileFile& file, const SectionRange& range, const char* key) {
    for (size_t i = range.header + 1; i < range.end; ++i) {
        auto name = keyName(file.lines[i]);
        if (name && sameNoCase(*name, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> lookup(const char* section, const char* key, const char* fileName) {
    // Any null argument makes the readers fall back to their defaults.
    if (!section || !key || !fileName)
        return std::nullopt;
    auto file = readFile(fileName);
    if (!file)
        return std::nullopt;
    auto range = findSection(*file, section);
    if (!range)
        return std::nullopt;
    auto line = findKey(*file, *range, key);
    if (!line)
        return std::nullopt;
    return valueOf(file->lines[*line]);
}

} // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, DWORD capacity, const char* fileName) {
    if (!buffer || capacity == 0)
        return 0;
    std::string value = lookup(section, key, fileName).value_or(defaultValue ? defaultValue : "");
    // With the value "12345" and a capacity of 4, "123" and a NUL are written and 3 is returned.
    size_t n = std::min<size_t>(value.size(), capacity - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                          const char* fileName) {
    auto value = lookup(section, key, fileName);
    if (!value)
        return static_cast<UINT>(defaultValue);
    // strtol stops at the first non-digit, so "12abc" gives 12 and "0x10" gives 0. "-1" converts
    // to the largest UINT.
    return static_cast<UINT>(std::strtol(value->c_str(), nullptr, 10));
}

DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD capacity,
                               const char* fileName) {
    // A capacity under 2 cannot hold the closing double NUL. A one-byte buffer gets an empty
    // string.
    if (!buffer || capacity < 2) {
        if (buffer && capacity)
            buffer[0] = '\0';
        return 0;
    }
    std::string list;
    auto file = section && fileName ? readFile(fileName) : std::nullopt;
    auto range = file ? findSection(*file, section) : std::nullopt;
    for (size_t i = range ? range->header + 1 : 0; range && i < range->end; ++i)
        if (auto key = keyName(file->lines[i]))
            list += *key + "=" + valueOf(file->lines[i]) + '\0';
    // Cut example: the list "a=b\0" (size 4) with a capacity of 4 copies "a=", adds two NULs and
    // returns 2.
    if (list.size() + 1 > capacity) {
        std::memcpy(buffer, list.data(), capacity - 2);
        buffer[capacity - 2] = buffer[capacity - 1] = '\0';
        return capacity - 2;
    }
    // An empty list writes a single NUL and returns 0.
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName) {
    if (!section || !fileName)
        return FALSE;
    // Binary content, a link to nothing, a non-regular path and read errors all stop the write. A
    // missing path starts from an empty ProfileFile.
    const Examined e = examine(fileName);
    if (!e.trouble.empty())
        return FALSE;
    ProfileFile file = e.exists ? parse(e.content) : ProfileFile{};
    auto range = findSection(file, section);
    // Removes the header and every line up to the next header, comments and blanks among them. The
    // write happens even when the section is absent, which creates an empty file where none
    // existed.
    if (!key) {
        if (range)
            file.Erase(range->header, range->end);
        return writeFile(fileName, file) ? TRUE : FALSE;
    }
    if (!range) {
        // Removing a key from a section that does not exist succeeds without writing.
        if (!value)
            return TRUE;
        // A blank line separates the new section unless the file is empty or already ends in a
        // blank line.
        if (!file.lines.empty() && !trim(file.lines.back()).empty())
            file.Insert(file.lines.size(), "");
        file.Insert(file.lines.size(), std::string("[") + section + "]");
        file.Insert(file.lines.size(), std::string(key) + "=" + value);
        file.endsWithNewline = true;
        return writeFile(fileName, file) ? TRUE : FALSE;
    }
    auto line = findKey(file, *range, key);
    if (line) {
        if (value) {
            // Keep the key as it was written; only the value changes.
            const std::string& old = file.lines[*line];
            // Everything up to and including the first '=' is kept, so "Port = 3" set to "5"
            // becomes "Port =5".
            file.lines[*line] = old.substr(0, old.find('=') + 1) + value;
        } else {
            file.Erase(*line, *line + 1);
        }
        return writeFile(fileName, file) ? TRUE : FALSE;
    }
    if (!value)
        return TRUE;
    // After the section's last non-blank line, so blank separators stay below it.
    size_t at = range->end;
    // Example: header(0), "a=1"(1), ""(2), next header(3). end is 3, at steps back to 2, and the
    // key goes at 2, leaving the blank line before the next header.
    while (at > range->header + 1 && trim(file.lines[at - 1]).empty())
        --at;
    file.Insert(at, std::string(key) + "=" + value);
    // The key became the last line, so it must be written with its own line end.
    if (at == file.lines.size() - 1)
        file.endsWithNewline = true;
    return writeFile(fileName, file) ? TRUE : FALSE;
}

std::string ProfileFileTrouble(const char* fileName) {
    // A null name is reported with this text instead of being examined.
    return fileName ? examine(fileName).trouble : "has no name";
}

std::string NotAFileReason(const char* path) {
    struct stat st {};
    // stat follows links. When it fails, the answer is the system's description of errno.
    if (::stat(path, &st) != 0)
        return std::strerror(errno);
    return kindTrouble(st);
}
