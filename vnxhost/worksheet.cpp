/*
 * Reads and writes worksheets, a line-based text form of a set of modules: each module's class,
 * name, comment, input and output counts, input channel numbers, connections and settings fields.
 * Parse (through ReadFile) and Format (through WriteFile) turn text into Entry values and back,
 * and EntryOf builds an entry from a live module. A module's field table is expanded into Elements
 * with byte offsets, through which ValueText reads and PutValue writes its settings record.
 * Instantiate turns entries into loaded modules from the family's default settings, the named
 * fields and the port fields. TakePortRecords must then get the module list in the order
 * Instantiate returned it.
 */
#include "vnxhost/worksheet.h"

#include "platform/hex_digit.h"
#include "platform/text_encoding.h"
#include "vnxhost/host.h"
#include "vnxhost/output_file.h"
#include "vnxhost/shown_value.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace vnxhost::worksheet {
namespace {

// ---- texts ----

constexpr const char* kEscapes = "they are \\\" \\\\ \\n \\t and \\x with two hex digits";

// Writes text so that Unquote reads it back. Quote and backslash get a backslash, LF and tab
// become \n and \t, and any other byte below 0x20 or from 0x7F up becomes \x and two upper-case
// hex digits. A byte 0xE9 therefore comes out as \xE9, and the written text is plain ASCII.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    // Iterating as unsigned char makes bytes from 0x80 compare above 0x7F instead of as negative
    // values.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A byte no text of a module holds, however it is written: a control
// character other than the tab and the line end that \t and \n write.
bool ControlByte(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
}

// A quoted text into `out`; else why `text` is none ("lacks its closing
// quote"), to follow the text in a message.
std::string Unquote(std::string_view text, std::string& out) {
    // An empty reply means success. After a refusal, out holds only what was read before the
    // refused byte and is not to be used.
    out.clear();
    if (text.empty() || text.front() != '"')
        return "is not in quotes";
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        // The first unescaped quote must be the last byte: "ab" gives ab, while "a"b" is refused
        // instead of being cut short.
        if (c == '"') {
            if (i + 1 == text.size())
                return "";
            return "holds a quote inside: write it \\\"";
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last byte leaves the loop, and the text is reported as lacking its
        // closing quote; "ab\" likewise reads \" as a quote inside and then finds no closing one.
        if (++i >= text.size())
            break;
        // Used only in messages: the escape as written, four bytes for \xHH and two otherwise,
        // clipped by substr at the end of the text.
        const std::string_view escape = text.substr(i - 1, text[i] == 'x' ? 4 : 2);
        switch (text[i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x': {
            // -1 where the text ends before two digits, so \x at the end is refused just like
            // \xZZ.
            const int hi = i + 1 < text.size() ? plat::HexDigitValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? plat::HexDigitValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return "holds " + std::string(escape) + ", no escape: " + kEscapes;
            // Escaped control bytes are refused just as raw ones are: \x41 gives A, \xE9 gives the
            // byte 0xE9, and \x07 is refused.
            if (ControlByte(static_cast<unsigned char>(hi * 16 + lo))) {
                char byte[8];
                std::snprintf(byte, sizeof byte, "0x%02X", hi * 16 + lo);
                return "holds " + std::string(escape) + ", the control byte " + byte +
                       ", which no text holds";
            }
            out += static_cast<char>(hi * 16 + lo);
            // Moves i onto the second hex digit; the loop's own increment then passes it.
            i += 2;
            break;
        }
        default:
            return "holds " + std::string(escape) + ", no escape: " + kEscapes;
        }
    }
    return "lacks its closing quote";
}

// Trimming CR as well drops the CR of a CR LF line end, which getline leaves in place.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The whole text must be one decimal number. from_chars takes no leading blank or plus sign,
// trailing bytes as in "3x" fail the ptr check, and a value beyond long long fails with
// result_out_of_range.
bool ParseInt(std::string_view text, long long& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool ParseDouble(std::string_view text, double& value) {
    // strtod needs a zero-terminated string, which a string_view does not promise, so the text is
    // copied first.
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtod(copy.c_str(), &end);
    // Refuses the empty text, trailing bytes, a range error (ERANGE, as for 1e999), and the
    // infinities and NaNs that strtod itself accepts.
    return !copy.empty() && end == copy.c_str() + copy.size() && errno == 0 && std::isfinite(value);
}

// ---- field tables ----

enum class Kind { Int32, Bool, UInt32, Int16, UInt16, Double, Float, Text };

// One scalar of a settings record after a table row is expanded: a single value, one array slot or
// one text buffer, with its byte offset and width.
struct Element {
    std::string name; // "Unit[3]"
    Kind kind;
    size_t offset;
    size_t width; // bytes
};

// An index range at the end of a row name, "Unit[0..3]": the name before it,
// the first index and the count. A name without one is a single element;
// false for a range that cannot be read.
bool SplitIndexRange(std::string_view text, std::string& base, int& first, int& count) {
    // The defaults are what a name with no bracket gets: the whole name, index 0 and one element.
    base = std::string(text);
    first = 0;
    count = 1;
    const size_t open = text.find('[');
    if (open == std::string_view::npos)
        return true;
    const std::string_view range = text.substr(open + 1);
    const size_t dots = range.find("..");
    long long low, high;
    // The high bound lies between the dots and the closing bracket. For "0..3]" dots is 1 and the
    // length is 5 - 1 - 3 = 1, giving "3". A bracket without dots, as in "Unit[3]", is refused.
    if (range.empty() || range.back() != ']' || dots == std::string_view::npos ||
        !ParseInt(range.substr(0, dots), low) ||
        !ParseInt(range.substr(dots + 2, range.size() - dots - 3), high) || low < 0 || high < low ||
        high > 0xFFFF)
        return false;
    base = std::string(text.substr(0, open));
    // The cap of 0xFFFF keeps the count within int: "Unit[2..5]" gives first 2 and count 4.
    first = static_cast<int>(low);
    count = static_cast<int>(high - low + 1);
    return true;
}

// Every element of a table, in table order: array rows ("X[0..3]") and
// WORD[0..3] rows are taken apart, element i of "X[a..b]" being "X[a+i]".
// Rows may repeat a name; their elements then stand more than once.
bool Elements(const FieldDesc* table, size_t recordSize, std::vector<Element>& out,
              std::string* error) {
    // The table ends at its first row with a null name; a null table yields no elements and
    // success.
    for (const FieldDesc* f = table; f && f->fieldName; ++f) {
        std::string name;
        int first, count;
        if (!SplitIndexRange(f->fieldName, name, first, count)) {
            if (error)
                *error = std::string("field ") + f->fieldName + ": unreadable index range";
            return false;
        }
        std::string_view type = f->typeText ? f->typeText : "";
        Kind kind;
        size_t width;
        // The number of values per row element: 4 for the WORD[0..3] type and 1 for every other
        // type.
        int inner = 1;
        // Each type text maps to a kind and a byte width. The widths are those of the Windows
        // types: 4 for BOOL and DWORD, 2 for WORD and short. The text types include the
        // terminating zero in their width.
        if (type == "int")
            kind = Kind::Int32, width = 4;
        else if (type == "BOOL")
            kind = Kind::Bool, width = 4;
        else if (type == "DWORD")
            kind = Kind::UInt32, width = 4;
        else if (type == "short")
            kind = Kind::Int16, width = 2;
        else if (type == "WORD")
            kind = Kind::UInt16, width = 2;
        else if (type == "WORD[0..3]")
            kind = Kind::UInt16, width = 2, inner = 4;
        else if (type == "double")
            kind = Kind::Double, width = 8;
        else if (type == "float")
            kind = Kind::Float, width = 4;
        else if (type == "string[24]")
            kind = Kind::Text, width = 24;
        else if (type == "string[64]")
            kind = Kind::Text, width = 64;
        else {
            if (error)
                *error = "field " + name + ": unknown type " + std::string(type);
            return false;
        }
        // A row "X[0..3]" of type WORD[0..3] gives 4 × 4 = 16 two-byte elements, 32 bytes in all,
        // named X[0] to X[15].
        const size_t elements = static_cast<size_t>(count) * inner;
        // The offset is compared with recordSize before the subtraction, so recordSize - offset
        // cannot wrap. Together the two tests keep every element's bytes inside the record, which
        // Get, Put and the memsets in PutValue and ClearPortFields rely on.
        if (f->offset < 0 || static_cast<size_t>(f->offset) > recordSize ||
            elements * width > recordSize - static_cast<size_t>(f->offset)) {
            if (error)
                *error = "field " + name + " lies outside the settings record";
            return false;
        }
        for (size_t i = 0; i < elements; ++i) {
            std::string element = name;
            // Only a row that yields several elements gets an index; a single element keeps the
            // bare name, so "X[4..4]" comes out as X.
            if (elements > 1)
                element += "[" + std::to_string(first + i) + "]";
            out.push_back({element, kind, f->offset + i * width, width});
        }
    }
    return true;
}

// memcpy reads a value at any offset, where a cast pointer could be misaligned; the caller keeps
// offset + sizeof(T) within the record.
template <class T> T Get(const std::vector<BYTE>& record, size_t offset) {
    T value;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}
template <class T> void Put(std::vector<BYTE>& record, size_t offset, T value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
}

std::string FormatDouble(double value) {
    char text[40];
    // 17 significant digits print any double so that strtod reads back the same value. A float is
    // widened first, so 0.1f shows as 0.10000000149011612.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string ValueText(const Element& e, const std::vector<BYTE>& record) {
    switch (e.kind) {
    case Kind::Int32:
    case Kind::Bool:
        // BOOL is stored as a 32-bit int, so it prints like one and may show any value the record
        // holds.
        return std::to_string(Get<int32_t>(record, e.offset));
    case Kind::UInt32:
        return std::to_string(Get<uint32_t>(record, e.offset));
    case Kind::Int16:
        return std::to_string(Get<int16_t>(record, e.offset));
    case Kind::UInt16:
        return std::to_string(Get<uint16_t>(record, e.offset));
    case Kind::Double:
        return FormatDouble(Get<double>(record, e.offset));
    case Kind::Float:
        return FormatDouble(Get<float>(record, e.offset));
    case Kind::Text: {
        // strnlen stops at the field's width, so a buffer filled to its end with no zero is still
        // read within bounds.
        const char* text = reinterpret_cast<const char*>(record.data() + e.offset);
        return Quote(std::string_view(text, strnlen(text, e.width)));
    }
    }
    return "";
}

// What a field of a kind takes, for the message that refuses a value.
template <class T> std::string IntegerRange(const char* type) {
    // IntegerRange<int16_t>("short"), for example, gives "a whole number from -32768 to 32767
    // (short)".
    return std::string("a whole number from ") + std::to_string(std::numeric_limits<T>::min()) +
           " to " + std::to_string(std::numeric_limits<T>::max()) + " (" + type + ")";
}

std::string Allowed(const Element& e) {
    switch (e.kind) {
    case Kind::Int32:
        return IntegerRange<int32_t>("int");
    case Kind::Bool:
        return "0 or 1 (BOOL)";
    case Kind::UInt32:
        return IntegerRange<uint32_t>("DWORD");
    case Kind::Int16:
        return IntegerRange<int16_t>("short");
    case Kind::UInt16:
        return IntegerRange<uint16_t>("WORD");
    case Kind::Double:
        return "a finite number (double)";
    case Kind::Float:
        return "a number of at most 3.4e38 either way (float)";
    case Kind::Text:
        // One byte of the width is kept for the terminating zero, so a string[24] field takes 23
        // characters.
        return "a quoted text of at most " + std::to_string(e.width - 1) + " characters";
    }
    return "";
}

// Parses into long long, checks the value against low and high, then narrows. The bounds default
// to T's range, so a WORD refuses 65536 and -1 instead of wrapping them; the DWORD maximum
// 4294967295 still fits long long.
template <class T>
bool PutInteger(std::vector<BYTE>& record, const Element& e, std::string_view text,
                long long low = std::numeric_limits<T>::min(),
                long long high = std::numeric_limits<T>::max()) {
    long long value;
    if (!ParseInt(text, value) || value < low || value > high)
        return false;
    Put<T>(record, e.offset, static_cast<T>(value));
    return true;
}

// Writes only when the whole text fits the element; on false the record's bytes are as they were.
bool PutValue(std::vector<BYTE>& record, const Element& e, std::string_view text) {
    double d;
    std::string s;
    switch (e.kind) {
    case Kind::Int32:
        return PutInteger<int32_t>(record, e, text);
    case Kind::Bool:
        // A flag the modules test for 1, or send: no other value means anything.
        return PutInteger<int32_t>(record, e, text, 0, 1);
    case Kind::UInt32:
        return PutInteger<uint32_t>(record, e, text);
    case Kind::Int16:
        return PutInteger<int16_t>(record, e, text);
    case Kind::UInt16:
        return PutInteger<uint16_t>(record, e, text);
    case Kind::Double:
        if (!ParseDouble(text, d))
            return false;
        Put<double>(record, e.offset, d);
        return true;
    case Kind::Float:
        // A finite double beyond the float range is refused, so the narrowing cannot give an
        // infinity: 3e38 passes and 1e39 fails.
        if (!ParseDouble(text, d) || std::fabs(d) > std::numeric_limits<float>::max())
            return false;
        Put<float>(record, e.offset, static_cast<float>(d));
        return true;
    case Kind::Text:
        // The text must unquote and leave room for its zero: a string[24] field takes at most 23
        // bytes after unescaping.
        if (!Unquote(text, s).empty() || s.size() >= e.width)
            return false;
        // Zeroing the whole width first leaves no byte of a longer old text after the new one.
        std::memset(record.data() + e.offset, 0, e.width);
        std::memcpy(record.data() + e.offset, s.data(), s.size());
        return true;
    }
    return false;
}

// Why a value does not fit its field: what the field takes, and for a text
// why it is none, or its length.
std::string Refused(const Element& e, std::string_view text) {
    // For a text, Unquote is run again to tell a malformed text from one that is only too long.
    std::string s;
    if (e.kind != Kind::Text)
        return Shown(text) + " is not " + Allowed(e);
    if (const std::string why = Unquote(text, s); !why.empty())
        return Shown(text) + " " + why + "; the field takes " + Allowed(e);
    return "a text of " + std::to_string(s.size()) + " characters; the field takes " + Allowed(e);
}

// Returns false in every case, so a parser can return its result directly; the message is kept
// only where the caller gave a place for it.
bool Fail(std::string* error, int line, const std::string& what) {
    if (error)
        *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// Input and output counts run from 0 to 16.
bool ParseCount(std::string_view text, int& count) {
    long long value;
    if (!ParseInt(text, value) || value < 0 || value > 16)
        return false;
    count = static_cast<int>(value);
    return true;
}

// "input channels N..." after its word: the channel number of each input,
// whatever the record held (a family may number inputs beyond its channels).
bool ParseChannelNumbers(std::string_view rest, std::vector<int>& numbers) {
    numbers.clear();
    // Words are split on any whitespace; a line with no number at all is refused by the final
    // check.
    std::istringstream in{std::string(rest)};
    for (std::string word; in >> word;) {
        long long number = 0;
        if (!ParseInt(word, number) || number < std::numeric_limits<int32_t>::min() ||
            number > std::numeric_limits<int32_t>::max())
            return false;
        numbers.push_back(static_cast<int>(number));
    }
    return !numbers.empty();
}

// "input I from NAME OUTPUT"; the name may be quoted. Why it is none, or
// empty.
std::string ParseConnection(std::string_view rest, Connection& c) {
    // Built up front, so every malformed shape gets the same message with the rest of the line
    // shown.
    const std::string form = "expected \"input I from MODULE OUTPUT\" (I and OUTPUT 0 to 15), "
                             "not \"input " +
                             Shown(rest) + "\"";
    // The first " from " ends the input number, and the output number is the last word. An
    // unquoted module name may therefore hold spaces: "2 from Filter A 1" gives input 2, source
    // "Filter A" and output 1.
    size_t from = rest.find(" from ");
    if (from == std::string_view::npos)
        return form;
    long long input;
    if (!ParseInt(Trim(rest.substr(0, from)), input) || input < 0 || input > 15)
        return form;
    std::string_view source = Trim(rest.substr(from + 6));
    size_t space = source.find_last_of(' ');
    if (space == std::string_view::npos)
        return form;
    long long output;
    if (!ParseInt(Trim(source.substr(space + 1)), output) || output < 0 || output > 15)
        return form;
    std::string_view name = Trim(source.substr(0, space));
    // Format writes the name quoted; a quoted name is unescaped, while an unquoted one is taken as
    // written.
    if (name.starts_with('"')) {
        if (const std::string why = Unquote(name, c.source); !why.empty())
            return "input: the module's name " + Shown(name) + " " + why;
    } else {
        c.source = std::string(name);
    }
    c.input = static_cast<int>(input);
    c.output = static_cast<int>(output);
    // An empty name, possible only as "", is refused.
    return c.source.empty() ? form : "";
}

} // namespace

namespace {

// What makes a line no worksheet line, or nothing: a control byte (a file of
// another kind, or one damaged, whose fields would be read wrong), a CR that
// ends no line, or on the first line a UTF-8 byte-order mark.
std::string Unreadable(std::string_view raw, int lineNumber) {
    if (lineNumber == 1 && raw.starts_with("\xEF\xBB\xBF"))
        return "the file begins with a UTF-8 byte-order mark (EF BB BF): a worksheet is text "
               "of the Windows code page 1252, without one";
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        const std::string column = " at column " + std::to_string(i + 1);
        // getline keeps the CR of a CR LF ending, so a CR is allowed only as a line's last byte;
        // anywhere else it marks CR-only line ends or a stray CR.
        if (c == '\r' && i + 1 < raw.size())
            return "a CR (0x0D)" + column +
                   " that ends no line: lines end in LF or in CR LF, "
                   "not in CR alone";
        // Tab and CR are the only bytes below 0x20 that a line may hold; LF never appears, since
        // getline splits on it.
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", c);
            return std::string("binary content (the byte ") + byte + column +
                   "): a worksheet is text";
        }
    }
    return "";
}

// The lines a module has once at most.
constexpr std::string_view kOnce[] = {"name", "comment", "inputs", "outputs", "input channels"};

} // namespace

// out is cleared first and filled as parsing goes, so after a failure it holds the modules read so
// far, the last one possibly unfinished.
bool Parse(std::string_view text, Worksheet& out, std::string* error) {
    out.modules.clear();
    Entry* current = nullptr;
    int moduleLine = 0;
    std::map<std::string_view, int> firstLine; // of the lines in kOnce, in this module
    int lineNumber = 0;
    std::istringstream in{std::string(text)};
    std::string raw;
    while (std::getline(in, raw)) {
        ++lineNumber;
        if (const std::string why = Unreadable(raw, lineNumber); !why.empty())
            return Fail(error, lineNumber, why);
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#')
            continue;
        size_t space = line.find_first_of(" \t");
        std::string_view word = line.substr(0, space);
        std::string_view rest = space == std::string_view::npos ? "" : Trim(line.substr(space));
        // Between modules only a "module CLASS" line is taken; the class is the rest of the line
        // as written.
        if (!current) {
            if (word != "module" || rest.empty())
                return Fail(error, lineNumber,
                            "expected \"module CLASS\", not \"" + Shown(line) + "\"");
            current = &out.modules.emplace_back();
            current->className = std::string(rest);
            moduleLine = lineNumber;
            firstLine.clear();
            continue;
        }
        // "input channels" is told apart from a connection line by its second word, so that it is
        // counted once like the other kOnce lines.
        const bool channels =
            word == "input" && rest.substr(0, rest.find_first_of(" \t")) == "channels";
        const std::string_view kind = channels ? "input channels" : word;
        if (const auto once = std::ranges::find(kOnce, kind); once != std::end(kOnce)) {
            // The key is the view from kOnce, whose storage is static, and not kind, which may
            // point into raw and change with the next line.
            const auto [first, isFirst] = firstLine.emplace(*once, lineNumber);
            if (!isFirst)
                return Fail(error, lineNumber,
                            std::string(kind) + " given twice (first on line " +
                                std::to_string(first->second) + "): a module has one " +
                                std::string(kind) + " line");
        }
        if (word == "end") {
            // A module without a name has CSV columns and actions nobody can
            // tell, and would be saved with a name no load takes.
            if (!firstLine.contains("name"))
                return Fail(error, moduleLine,
                            "module " + Shown(current->className) +
                                " has no name line: a module has one, name \"...\" of 1 to 12 "
                                "characters");
            // Checked at the end, so the inputs line and the input channels line may come in
            // either order; without an input channels line no count is checked.
            if (!current->inputChannels.empty() &&
                current->inputChannels.size() != static_cast<size_t>(current->inputs))
                return Fail(error, lineNumber,
                            "input channels: " + std::to_string(current->inputChannels.size()) +
                                " numbers for " + std::to_string(current->inputs) + " inputs");
            current = nullptr;
        } else if (word == "name" || word == "comment") {
            std::string value;
            const bool name = word == "name";
            const size_t limit = name ? 12 : 40;
            const std::string rule = std::string(word) + ": a quoted text of " +
                                     (name ? "1" : "0") + " to " + std::to_string(limit) +
                                     " characters";
            if (const std::string why = Unquote(rest, value); !why.empty())
                return Fail(error, lineNumber, rule + "; " + Shown(rest) + " " + why);
            // Lengths are counted in bytes after unescaping, so \xE9 counts as one.
            if (value.size() > limit || (name && value.empty()))
                return Fail(error, lineNumber, rule + ", not " + std::to_string(value.size()));
            (name ? current->name : current->comment) = value;
        } else if (word == "inputs" || word == "outputs") {
            if (!ParseCount(rest, word == "inputs" ? current->inputs : current->outputs))
                return Fail(error, lineNumber,
                            std::string(word) + ": a count of 0 to 16, not " + Shown(rest));
        } else if (channels) {
            // rest still begins with "channels"; the numbers follow that word.
            if (!ParseChannelNumbers(rest.substr(std::string_view("channels").size()),
                                     current->inputChannels))
                return Fail(error, lineNumber,
                            "input channels: whole numbers, one per input, not \"" +
                                Shown(Trim(rest.substr(std::string_view("channels").size()))) +
                                "\"");
        } else if (word == "input") {
            Connection c;
            if (const std::string why = ParseConnection(rest, c); !why.empty())
                return Fail(error, lineNumber, why);
            current->connections.push_back(c);
        } else if (size_t equals = line.find('='); equals != std::string_view::npos) {
            std::string_view name = Trim(line.substr(0, equals));
            std::string_view value = Trim(line.substr(equals + 1));
            if (name.empty() || value.empty())
                return Fail(error, lineNumber,
                            "expected \"FIELD = VALUE\", not \"" + Shown(line) + "\"");
            current->fields.emplace_back(std::string(name), std::string(value));
        } else {
            return Fail(error, lineNumber, "unknown line \"" + Shown(line) + "\"");
        }
    }
    // A module still open at the end of the text fails on the last line read.
    if (current)
        return Fail(error, lineNumber,
                    "module " + Shown(current->className) + " lacks its \"end\"");
    return true;
}

// Writes each module in the form Parse reads. Name, comment, inputs and outputs are always
// written, input channels only when there are some, connections with the source name quoted, then
// the fields in order with values as given (ValueText already quotes texts).
std::string Format(const Worksheet& sheet) {
    std::string out = "# vnxhost worksheet\n";
    for (const Entry& e : sheet.modules) {
        out += "\nmodule " + e.className + "\n";
        out += "  name " + Quote(e.name) + "\n";
        out += "  comment " + Quote(e.comment) + "\n";
        out += "  inputs " + std::to_string(e.inputs) + "\n";
        out += "  outputs " + std::to_string(e.outputs) + "\n";
        if (!e.inputChannels.empty()) {
            out += "  input channels";
            for (int number : e.inputChannels)
                out += " " + std::to_string(number);
            out += "\n";
        }
        for (const Connection& c : e.connections)
            out += "  input " + std::to_string(c.input) + " from " + Quote(c.source) + " " +
                   std::to_string(c.output) + "\n";
        for (const auto& [name, value] : e.fields)
            out += "  " + name + " = " + value + "\n";
        out += "end\n";
    }
    return out;
}

bool ReadFile(const std::string& path, Worksheet& out, std::string* error) {
    // Binary mode keeps the bytes as they are, so CR LF reaches Unreadable and Trim unchanged and
    // a stray CR is seen.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!Parse(text.str(), out, error)) {
        // Parse's message starts with "line N:", so the result reads "path: line N: ...".
        if (error)
            *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const Worksheet& sheet, std::string* error) {
    if (WriteOutputFile(path, Format(sheet), error))
        return true;
    if (error)
        *error = "cannot write the worksheet to " + *error;
    return false;
}

// A table that Elements refuses gives no rows and no error. Otherwise there is one row per
// element, in table order, such as ("Gain", "2.5") or ("Label", "\"abc\"").
std::vector<std::pair<std::string, std::string>> FieldsOf(const FieldDesc* table,
                                                          const std::vector<BYTE>& settings) {
    std::vector<Element> elements;
    std::vector<std::pair<std::string, std::string>> out;
    if (!Elements(table, settings.size(), elements, nullptr))
        return out;
    for (const Element& e : elements)
        out.emplace_back(e.name, ValueText(e, settings));
    return out;
}

// Only elements the fields name are written; every other byte keeps what the caller put in
// settings, such as the family's defaults. The first bad row stops the work, with the earlier rows
// already written.
bool SettingsFrom(const FieldDesc* table,
                  const std::vector<std::pair<std::string, std::string>>& fields,
                  std::vector<BYTE>& settings, std::string* error) {
    std::vector<Element> elements;
    if (!Elements(table, settings.size(), elements, error))
        return false;
    std::map<std::string, size_t> seen; // occurrences of each name so far
    for (const auto& [name, value] : fields) {
        // A repeated name takes the table's rows of that name in order. With two Gain rows in the
        // table, the first Gain goes to the first row, the second to the second, and a third is
        // refused as "only 2 rows".
        const size_t occurrence = ++seen[name];
        const Element* element = nullptr;
        size_t rows = 0;
        for (const Element& e : elements)
            if (e.name == name && ++rows == occurrence)
                element = &e;
        if (!element) {
            if (error)
                *error = rows == 0
                             ? "unknown field " + Shown(name)
                             : "field " + name + ": the table has only " + std::to_string(rows) +
                                   (rows == 1 ? " row" : " rows") + " of this name";
            return false;
        }
        if (!PutValue(settings, *element, value)) {
            if (error)
                *error = "field " + name + ": " + Refused(*element, value);
            return false;
        }
    }
    return true;
}

// Builds the entry that Format writes for a live module. strnlen bounds name and comment by their
// arrays, and the fields are those of the table the module returns for MODMSG_FIELD_TABLE, read
// from its current settings.
Entry EntryOf(const ModuleInstance& module) {
    Entry e;
    e.className = module.cls->className;
    e.name =
        std::string(module.record.name, strnlen(module.record.name, sizeof module.record.name));
    e.comment = std::string(module.record.comment,
                            strnlen(module.record.comment, sizeof module.record.comment));
    e.inputs = module.record.inputCount;
    e.outputs = module.record.outputCount;
    for (int k = 0; k < e.inputs; ++k)
        e.inputChannels.push_back(InputChannelNumber(&module.record, k));
    // const_cast because SendModuleMessage takes a non-const pointer.
    auto* self = const_cast<ModuleInstance*>(&module);
    auto* table = reinterpret_cast<const FieldDesc*>(SendModuleMessage(self, MODMSG_FIELD_TABLE));
    e.fields = FieldsOf(table, module.settings);
    return e;
}

namespace {

// The fields of a port's record, which a module without them takes from its
// port (its Port_Number), not from the port a new module is created on.
constexpr std::string_view kPortFields[] = {"Baud_Rate", "Data_Bits", "Stop_Bits", "Parity",
                                            "RS232_Buffer"};

bool IsPortField(std::string_view name) {
    return std::ranges::find(kPortFields, name) != std::end(kPortFields);
}

// Zeros in the port fields: a record that holds none of its port's settings,
// which the module takes from the port table at load.
void ClearPortFields(const FieldDesc* table, std::vector<BYTE>& settings) {
    // A table that Elements refuses leaves settings unchanged.
    std::vector<Element> elements;
    if (!Elements(table, settings.size(), elements, nullptr))
        return;
    for (const Element& e : elements)
        if (IsPortField(e.name))
            std::memset(settings.data() + e.offset, 0, e.width);
}

} // namespace

bool NamesPortFields(const Entry& e) {
    return std::ranges::any_of(e.fields,
                               [](const auto& field) { return IsPortField(field.first); });
}

namespace {

bool Names(const Entry& e, std::string_view field) {
    return std::ranges::any_of(e.fields, [&](const auto& f) { return f.first == field; });
}

// The port fields a module names but not all: the others come from its own
// port's record as the port table holds it (a scratch module on that port
// takes it, as a module does at the port-refresh message). Where the table
// has no record of that port, the module names none, and its port is told
// missing at the start; false then, with why in `note`.
bool TakeOthersFromOwnPort(const Entry& e, const FieldDesc* table, const ModuleShape& shape,
                           std::vector<BYTE>& settings, std::string& note) {
    // With a table that Elements refuses there is nothing to fill, so it reports success.
    std::vector<Element> elements;
    if (!Elements(table, settings.size(), elements, nullptr))
        return true;
    // own starts as the record with every port field zero, the state of a module that holds none
    // of its port's settings.
    std::vector<BYTE> own = settings;
    ClearPortFields(table, own);
    // The scratch module gets the same shape and, after MODMSG_REFRESH, the port fields the port
    // table gives. If it cannot be created, own keeps its zeros and the test below finds no
    // record.
    if (ModuleInstance* scratch = CreateModule(e.className, nullptr, &shape)) {
        std::memcpy(scratch->settings.data(), own.data(),
                    std::min(own.size(), scratch->settings.size()));
        SendModuleMessage(scratch, MODMSG_REFRESH);
        std::memcpy(own.data(), scratch->settings.data(),
                    std::min(own.size(), scratch->settings.size()));
        DeleteModule(scratch);
    }
    // Any nonzero byte in any port field counts as a record; the || stops testing once one is
    // found.
    bool recorded = false;
    for (const Element& element : elements)
        recorded = recorded ||
                   (IsPortField(element.name) &&
                    std::any_of(own.begin() + static_cast<long>(element.offset),
                                own.begin() + static_cast<long>(element.offset + element.width),
                                [](BYTE b) { return b != 0; }));
    // Without a record, even the port fields the file named are zeroed, so the module holds none
    // of them instead of a mixture.
    if (!recorded) {
        ClearPortFields(table, settings);
        note = "module " + e.name +
               " names only some of its port fields, and its port has no record in the port "
               "table to take the others from: it takes none";
        return false;
    }
    // Only the port fields the file does not name are taken from own; the named ones keep what
    // SettingsFrom wrote.
    for (const Element& element : elements)
        if (IsPortField(element.name) && !Names(e, element.name))
            std::memcpy(settings.data() + element.offset, own.data() + element.offset,
                        element.width);
    return true;
}

} // namespace

// Groups 1-based positions by name and reports each group once, at its first member. Modules at
// positions 1, 3 and 4 named "Amp" give one line, "modules 1 (A), 3 (B) and 4 (C) ... all named
// "Amp"".
std::vector<std::string> SameNames(const Worksheet& sheet) {
    std::vector<std::string> said;
    std::map<std::string, std::vector<size_t>> modules; // name -> positions from 1
    for (size_t i = 0; i < sheet.modules.size(); ++i)
        modules[sheet.modules[i].name].push_back(i + 1);
    for (size_t i = 0; i < sheet.modules.size(); ++i) {
        const std::vector<size_t>& same = modules[sheet.modules[i].name];
        if (same.size() < 2 || same.front() != i + 1)
            continue;
        std::string text = "modules";
        for (size_t k = 0; k < same.size(); ++k)
            text += (k == 0                 ? " "
                     : k + 1 == same.size() ? " and "
                                            : ", ") +
                    std::to_string(same[k]) + " (" + sheet.modules[same[k] - 1].className + ")";
        said.push_back(text + " of the worksheet are " + (same.size() == 2 ? "both" : "all") +
                       " named \"" + sheet.modules[i].name +
                       "\": their CSV columns have the same names, and --action cannot tell "
                       "them apart");
    }
    return said;
}

// On failure, out keeps the modules loaded before the one that failed.
bool Instantiate(const Worksheet& sheet, std::vector<ModuleInstance*>& out, std::string* error) {
    for (const Entry& e : sheet.modules) {
        const RegisteredClass* cls = FindClass(e.className);
        if (!cls) {
            if (error)
                *error = "no plug-in registers the class " + Shown(e.className);
            return false;
        }
        // The field table comes from the type; a throw-away module asks for it
        // without creating anything.
        ModuleRecord probe{};
        auto* table = reinterpret_cast<const FieldDesc*>(
            cls->def.moduleProc(&probe, MODMSG_FIELD_TABLE, 0, 0));
        // What the file does not name keeps the family's value for a new module.
        const size_t warningsBefore = Warnings().size();
        ModuleShape shape{e.name, e.comment, e.inputs, e.outputs, e.inputChannels};
        std::vector<BYTE> settings = NewModuleSettings(e.className, &shape);
        // A module that names no port field gets all of them zeroed, to be filled from the port
        // table by TakePortRecords once loaded.
        if (!NamesPortFields(e))
            ClearPortFields(table, settings);
        std::string why;
        if (!SettingsFrom(table, e.fields, settings, &why)) {
            if (error)
                *error = "module " + e.name + ": " + why;
            return false;
        }
        // Naming some but not all port fields borrows the rest from the module's own port. When
        // that finds no record, the note goes to stderr and the load still goes on.
        if (NamesPortFields(e) &&
            !std::ranges::all_of(kPortFields,
                                 [&](std::string_view field) { return Names(e, field); }) &&
            !TakeOthersFromOwnPort(e, table, shape, settings, why))
            std::fprintf(stderr, "vnxhost: %s\n", why.c_str());
        LRESULT loaded = 0;
        // loaded holds the library's answer to the load; a module object with a zero answer counts
        // as a refusal too.
        ModuleInstance* m = LoadModule(e.className, settings, &loaded, &shape);
        if (!m || !loaded) {
            // Where it stands says how many the library took (its limits).
            if (error) {
                *error =
                    "module " + e.name + " (module " + std::to_string(out.size() + 1) +
                    " of the worksheet" +
                    (out.empty() ? ""
                                 : "; the " + std::to_string(out.size()) + " before it loaded") +
                    ") refused the load";
                // Only a warning added after warningsBefore belongs to this load; its text is
                // converted from the ANSI code page to UTF-8.
                if (Warnings().size() > warningsBefore)
                    *error += ": " + plat::Utf8FromAnsi(Warnings().back().text);
            }
            return false;
        }
        out.push_back(m);
    }
    return true;
}

// Pairs modules and entries by position, so modules must be in the order Instantiate produced.
// Only modules that name no port field, whose port fields Instantiate zeroed, are sent
// MODMSG_REFRESH.
void TakePortRecords(const Worksheet& sheet, const std::vector<ModuleInstance*>& modules) {
    for (size_t i = 0; i < modules.size() && i < sheet.modules.size(); ++i)
        if (!NamesPortFields(sheet.modules[i]))
            SendModuleMessage(modules[i], MODMSG_REFRESH);
}

} // namespace vnxhost::worksheet
