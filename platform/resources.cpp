/*
 * Keeps each instance's registered resource files in a map that is never destroyed, and answers
 * the Win32-style lookups from them. AddResourceFiles merges files by name and then rebuilds the
 * instance's string table from every ".str" file, so LoadString is only a map lookup. Menus and
 * bitmaps are parsed again on each LoadMenu or LoadBitmap call, by scanning the files that
 * FindResourceFiles returns for their suffix. Each bitmap handle is recorded with its name in a
 * deque that is never destroyed, so BitmapName can map a handle back to its name.
 */
#include "platform/resources.h"

#include "platform/gdi.h"
#include "platform/hex_digit.h"

#include "platform/menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <strings.h>

namespace {

// The strings are derived from the files: AddResourceFiles clears and rebuilds them after every
// change to files.
struct InstanceResources {
    std::vector<plat::ResourceFile> files;
    std::map<UINT, std::string> strings; // parsed from every ".str" file
};

// Never destroyed: libraries drop their resources when they unload, which at
// program exit may come after static destructors ran.
std::map<HINSTANCE, InstanceResources>& store() {
    static auto* s = new std::map<HINSTANCE, InstanceResources>;
    return *s;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    // The size check comes first, so the pointer arithmetic never starts before the text.
    return text.size() >= suffix.size() && strncasecmp(text.data() + text.size() - suffix.size(),
                                                       suffix.data(), suffix.size()) == 0;
}

bool sameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view baseName(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash as the last character has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char e = text[++i];
        switch (e) {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x': {
            int value = 0, digits = 0;
            while (digits < 2 && i + 1 < text.size() && plat::HexDigitValue(text[i + 1]) >= 0) {
                value = value * 16 + plat::HexDigitValue(text[++i]);
                ++digits;
            }
            out += digits ? static_cast<char>(value) : 'x';
            break;
        }
        default:
            out += '\\';
            out += e;
            break;
        }
    }
    return out;
}

// The trailing '\r' is dropped so that CRLF files parse like LF files. A last line without a
// newline is still returned.
std::vector<std::string> lines(const std::string& content) {
    std::vector<std::string> out;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

// "ID<TAB>text" per line; blank lines and lines starting with '#' are skipped.
// An id is defined once per library: the resource compiler refuses a second
// definition, so one here comes from resources registered by hand; it is
// reported, and the first stays.
void parseStrings(const plat::ResourceFile& file, std::map<UINT, std::string>& table) {
    for (const std::string& line : lines(file.content)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        // The id is the decimal text before the tab. Text that is not a number gives id 0.
        UINT id = static_cast<UINT>(std::strtoul(line.substr(0, tab).c_str(), nullptr, 10));
        if (!table.try_emplace(id, unescape(std::string_view(line).substr(tab + 1))).second)
            std::fprintf(stderr,
                         "resources: string id %u of %s is defined before; the first stays\n", id,
                         file.name.c_str());
    }
}

// Menu files: one item per line, nesting by indentation.
//   popup TEXT        a popup; the more indented lines below it are its items
//   item ID TEXT      a command
//   separator
// Blank lines and lines whose first non-blank character is '#' are skipped.
HMENU parseMenu(const std::string& content) {
    // Builds the menu with a stack of (indent, menu). The first item line sets the bar's indent. A
    // popup pushes its own indent, so the lines below it that are more indented become its items.
    HMENU bar = CreateMenu();
    struct Level {
        size_t indent;
        HMENU menu;
    };
    std::vector<Level> stack{{0, bar}};
    bool first = true;
    for (const std::string& raw : lines(content)) {
        size_t indent = raw.find_first_not_of(" \t");
        if (indent == std::string::npos || raw[indent] == '#')
            continue;
        std::string line = raw.substr(indent);
        if (first) {
            stack[0].indent = indent;
            first = false;
        }
        // This closes every popup whose indent is not smaller than this line's. For example, with
        // "popup File" at indent 0 and "item 1 Open" at 2, the item goes into File. A later "popup
        // Edit" at 0 pops File and goes into the bar, which is never popped.
        while (stack.size() > 1 && indent <= stack.back().indent)
            stack.pop_back();
        HMENU parent = stack.back().menu;
        if (line.rfind("popup ", 0) == 0) {
            HMENU popup = CreatePopupMenu();
            AppendMenu(parent, MF_POPUP, reinterpret_cast<uintptr_t>(popup),
                       unescape(line.substr(6)).c_str());
            stack.push_back({indent, popup});
        } else if (line.rfind("item ", 0) == 0) {
            std::string rest = line.substr(5);
            size_t space = rest.find(' ');
            // strtoul stops at the space, so "item 12 Save" gives id 12 and the text "Save". An
            // item with no space gets an empty text.
            UINT id = static_cast<UINT>(std::strtoul(rest.c_str(), nullptr, 10));
            std::string text = space == std::string::npos ? "" : unescape(rest.substr(space + 1));
            AppendMenu(parent, MF_STRING, id, text.c_str());
        } else if (line == "separator") {
            AppendMenu(parent, MF_SEPARATOR, 0, nullptr);
        }
    }
    return bar;
}

struct BitmapObject {
    std::string name;
    HBITMAP handle;
};

std::deque<BitmapObject>& bitmaps() {
    static auto* b = new std::deque<BitmapObject>; // handles stay valid to the end
    return *b;
}

} // namespace

// The buffer is emptied first, so an unknown id or instance leaves "" and returns 0. With capacity
// 4 and the text "Hello", "Hel" is copied and 3 is returned.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int capacity) {
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = '\0';
    auto found = store().find(instance);
    if (found == store().end())
        return 0;
    auto text = found->second.strings.find(id);
    if (text == found->second.strings.end())
        return 0;
    size_t n = std::min(text->second.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, text->second.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HMENU LoadMenu(HINSTANCE instance, const char* name) {
    if (!name)
        return nullptr;
    for (const plat::ResourceFile* file : plat::FindResourceFiles(instance, ".menu")) {
        std::string_view base = baseName(file->name);
        // Drops the 5 characters of ".menu", which FindResourceFiles guarantees are there.
        // "menus/Main.menu" then matches "main", and each call builds a new menu.
        if (sameNoCase(base.substr(0, base.size() - 5), name))
            return parseMenu(file->content);
    }
    return nullptr;
}

HBITMAP LoadBitmap(HINSTANCE instance, const char* name) {
    if (!name)
        return nullptr;
    for (const plat::ResourceFile* file : plat::FindResourceFiles(instance, ".bitmaps"))
        for (const std::string& raw : lines(file->content)) {
            size_t begin = raw.find_first_not_of(" \t");
            if (begin == std::string::npos || raw[begin] == '#')
                continue;
            // Trims trailing blanks as well as leading ones.
            std::string line = raw.substr(begin, raw.find_last_not_of(" \t") + 1 - begin);
            // "NAME" or "NAME WIDTH HEIGHT"; the size is what GetObject reports.
            std::istringstream fields(line);
            std::string bitmapName;
            // When the line holds only a name, the extraction stops at the end of the text and
            // these defaults stay.
            int width = 32, height = 32;
            fields >> bitmapName >> width >> height;
            if (sameNoCase(bitmapName, name)) {
                // Every call creates and records a new handle. The first matching line, in file
                // order, wins.
                HBITMAP handle = CreateBitmap(width, height, 1, 1, nullptr);
                bitmaps().push_back({bitmapName, handle});
                return handle;
            }
        }
    return nullptr;
}

namespace plat {

// A file whose name is already registered takes the old file's place, and new names are appended.
// The strings are then reparsed from all files, so ids from a replaced ".str" file disappear. When
// an id is defined twice, the first file in order keeps it.
void AddResourceFiles(HINSTANCE instance, std::vector<ResourceFile> files) {
    InstanceResources& res = store()[instance];
    for (ResourceFile& f : files) {
        auto same = std::find_if(res.files.begin(), res.files.end(),
                                 [&](const ResourceFile& old) { return old.name == f.name; });
        if (same != res.files.end())
            *same = std::move(f);
        else
            res.files.push_back(std::move(f));
    }
    res.strings.clear();
    for (const ResourceFile& f : res.files)
        if (endsWithNoCase(f.name, ".str"))
            parseStrings(f, res.strings);
}

void RemoveResourceFiles(HINSTANCE instance) {
    // This invalidates the pointers that FindResourceFiles returned for the instance.
    store().erase(instance);
}

// The pointers point into the instance's vector. A later AddResourceFiles may reallocate that
// vector or move files into it, so the pointers are only good until then.
std::vector<const ResourceFile*> FindResourceFiles(HINSTANCE instance, std::string_view suffix) {
    std::vector<const ResourceFile*> out;
    auto found = store().find(instance);
    if (found == store().end())
        return out;
    for (const ResourceFile& f : found->second.files)
        if (endsWithNoCase(f.name, suffix))
            out.push_back(&f);
    return out;
}

// A linear search over every handle ever loaded. Repeated loads of one name each have their own
// entry.
std::string BitmapName(HBITMAP bitmap) {
    for (const BitmapObject& b : bitmaps())
        if (b.handle == bitmap)
            return b.name;
    return "";
}

} // namespace plat
