#include "platform/rc/resource_compiler.h"

#include "platform/dialog_template.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <set>

namespace plat::rc {

namespace {

struct Place {
    const std::string* path;
    int line;
};

std::string where(const Place& place) {
    return *place.path + ":" + std::to_string(place.line);
}

struct Line {
    std::string text;
    Place place;
};

std::vector<Line> linesOf(const Source& source) {
    std::vector<Line> out;
    std::string_view rest = source.content;
    int number = 0;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back({std::string(line), {&source.path, ++number}});
    }
    return out;
}

// The n-th blank-separated word and where it starts ("" past the last one).
// Keywords, names and ids come before any quoted text, so quotes need no care.
std::string_view word(std::string_view line, int n, size_t* start = nullptr) {
    size_t i = 0;
    for (int k = 0;; ++k) {
        i = line.find_first_not_of(" \t", i);
        if (i == std::string_view::npos)
            return {};
        size_t end = std::min(line.find_first_of(" \t", i), line.size());
        if (k == n) {
            if (start)
                *start = i;
            return line.substr(i, end - i);
        }
        i = end;
    }
}

bool isComment(std::string_view line) {
    std::string_view first = word(line, 0);
    return first.empty() || first[0] == '#';
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && upper(s.substr(s.size() - suffix.size())) == upper(suffix);
}

std::optional<long long> number(std::string_view s) {
    bool negative = !s.empty() && s[0] == '-';
    if (negative)
        s.remove_prefix(1);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return negative ? -v : v;
}

// "NAME = VALUE," with an optional "// comment" after it, VALUE a decimal or
// 0x number, maybe negative; nullopt for any other line.
std::optional<std::pair<std::string, long long>> enumerator(std::string_view line) {
    const auto blanks = [&line] {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
    };
    // The characters from the start of `line` that `in` takes.
    const auto run = [&line](auto in) {
        size_t n = 0;
        while (n < line.size() && in(static_cast<unsigned char>(line[n])))
            ++n;
        return n;
    };
    blanks();
    const size_t nameLength = run([](unsigned char c) { return c == '_' || std::isalnum(c); });
    if (nameLength == 0 || std::isdigit(static_cast<unsigned char>(line.front())))
        return std::nullopt;
    std::string name(line.substr(0, nameLength));
    line.remove_prefix(nameLength);
    blanks();
    if (line.empty() || line.front() != '=')
        return std::nullopt;
    line.remove_prefix(1);
    blanks();
    const size_t valueLength = run([](unsigned char c) { return c == '-' || std::isalnum(c); });
    const auto value = number(line.substr(0, valueLength));
    if (!value)
        return std::nullopt;
    line.remove_prefix(valueLength);
    blanks();
    if (!line.empty() && line.front() == ',')
        line.remove_prefix(1);
    blanks();
    if (!line.empty() && !line.starts_with("//"))
        return std::nullopt;
    return std::pair{std::move(name), *value};
}

// The first definition of every id; a second one is an error naming both.
class Definitions {
  public:
    explicit Definitions(std::vector<std::string>& errors) : errors_(errors) {}
    // `key` is how the library tells ids apart, `shown` how the message names it.
    bool define(const std::string& kind, const std::string& key, std::string_view shown,
                const Place& place) {
        auto [first, fresh] = seen_.try_emplace(kind + '\n' + key, place);
        if (!fresh)
            errors_.push_back(where(place) + ": " + kind + " " + std::string(shown) +
                              " is defined twice; first at " + where(first->second));
        return fresh;
    }

  private:
    std::vector<std::string>& errors_;
    std::map<std::string, Place> seen_;
};

// A frame line may carry a condition: "[PART]" (the dialog names PART),
// "[!PART]" (it does not) or "[CHANNEL n]" (it has more than n channels).
struct Condition {
    std::string part; // empty: a channel condition or none
    bool negated = false;
    int channel = -1; // the line needs channel `channel`; -1: no channel condition
};

struct FrameLine {
    Line line; // without its condition
    Condition condition;
};

struct Frame {
    std::vector<FrameLine> before, after; // the lines before and after OWN
    std::set<std::string> parts;          // the parts its conditions name
    bool perChannel = false;              // it has lines by channel: dialogs say how many
    Place place;
};

// What a dialog takes of its frame: "FRAME <name> [CHANNELS n] [PART ...]".
struct FrameUse {
    const Frame* frame = nullptr;
    int channels = 0;
    std::set<std::string> parts;
};

class Compiler {
  public:
    Compiler(const IdTable& ids, Result& result)
        : ids_(ids), errors_(result.errors), defined_(result.errors) {}

    void strings(const Source& source) {
        for (const Line& line : linesOf(source)) {
            if (line.text.empty() || line.text[0] == '#')
                continue;
            size_t tab = line.text.find('\t');
            std::string_view id = std::string_view(line.text).substr(0, tab);
            if (tab == std::string::npos || id.empty() ||
                id.find_first_not_of("0123456789") != std::string_view::npos) {
                error(line.place, "a string is written ID<TAB>text");
                continue;
            }
            std::string_view key = id.substr(std::min(id.find_first_not_of('0'), id.size() - 1));
            defined_.define("string id", std::string(key), id, line.place);
        }
    }

    void bitmaps(const Source& source) {
        for (const Line& line : linesOf(source))
            if (!isComment(line.text)) {
                std::string_view name = word(line.text, 0);
                defined_.define("bitmap", upper(name), name, line.place);
            }
    }

    void menu(const Source& source) {
        std::string_view name = source.name;
        name = name.substr(name.find_last_of('/') + 1);
        name.remove_suffix(std::string_view(".menu").size());
        defined_.define("menu", upper(name), name, {&source.path, 1});
    }

    // First pass over the dialog files: the frames and the names of dialogs.
    void collectFrames(const Source& source) {
        Frame scratch; // a frame defined twice goes here and is dropped
        Frame* open = nullptr;
        std::string openName;
        bool own = false, inDialog = false;
        for (const Line& line : linesOf(source)) {
            std::string_view key = word(line.text, 0);
            std::string name(word(line.text, 1));
            if (open) {
                if (key == "END") {
                    if (!own)
                        error(open->place, "frame " + openName + " has no OWN line");
                    open = nullptr;
                } else if (key == "OWN") {
                    if (own)
                        error(line.place, "a second OWN in frame " + openName);
                    own = true;
                } else if (key == "DIALOG" || key == "FRAME") {
                    error(line.place, std::string(key) + " inside frame " + openName);
                } else if (auto frameLine = conditional(line, *open)) {
                    (own ? open->after : open->before).push_back(*frameLine);
                }
            } else if (inDialog) {
                inDialog = key != "END";
            } else if (key == "DIALOG") {
                inDialog = true;
                if (!name.empty())
                    defined_.define("dialog", name, name, line.place);
            } else if (key == "FRAME") {
                if (name.empty()) {
                    error(line.place, "FRAME needs a name");
                    continue;
                }
                openName = name;
                own = false;
                open = defined_.define("frame", name, name, line.place) ? &frames_[name] : &scratch;
                *open = Frame{{}, {}, {}, false, line.place};
            }
        }
        if (open)
            error(open->place, "missing END of frame " + openName);
    }

    // Second pass: the file as the library reads it, or nothing on an error.
    std::string dialogs(const Source& source) {
        std::vector<Line> out;
        const size_t errorsBefore = errors_.size();
        bool inFrame = false;
        std::optional<Line> header;
        FrameUse frame;
        std::vector<Line> body;
        for (const Line& line : linesOf(source)) {
            std::string_view key = word(line.text, 0);
            if (inFrame) {
                inFrame = key != "END";
            } else if (!header) {
                if (key == "FRAME") {
                    inFrame = true;
                } else if (key == "DIALOG") {
                    header = line;
                    frame = FrameUse{};
                    body.clear();
                } else {
                    out.push_back(line);
                }
            } else if (key == "FRAME") {
                std::string name(word(line.text, 1));
                auto found = frames_.find(name);
                if (frame.frame)
                    error(line.place, "a second FRAME in dialog " + dialogName(*header));
                else if (found == frames_.end())
                    error(line.place, "unknown frame '" + name + "'");
                else
                    frame = frameUse(line, name, found->second);
            } else if (key == "END") {
                emitDialog(*header, frame, body, &line, out);
                header.reset();
            } else {
                body.push_back(line);
            }
        }
        if (header) // the parser reports the missing END
            emitDialog(*header, frame, body, nullptr, out);
        std::string text;
        for (const Line& line : out)
            text += line.text + "\n";
        std::vector<DialogTemplate> parsed;
        std::string why;
        // After an error of its own the parser would only say it again.
        if (errors_.size() == errorsBefore && !ParseDialogTemplates(text, parsed, &why))
            parseError(why, out, source);
        return errors_.size() == errorsBefore ? text : std::string();
    }

  private:
    void error(const Place& place, const std::string& what) {
        errors_.push_back(where(place) + ": " + what);
    }

    static std::string dialogName(const Line& header) { return std::string(word(header.text, 1)); }

    // The parser says "line N: why" of the text it was given: back to the source.
    void parseError(const std::string& why, const std::vector<Line>& out, const Source& source) {
        size_t colon = why.find(": ");
        auto n = why.rfind("line ", 0) == 0 && colon != std::string::npos
                     ? number(std::string_view(why).substr(5, colon - 5))
                     : std::nullopt;
        if (n && *n >= 1 && static_cast<size_t>(*n) <= out.size())
            error(out[static_cast<size_t>(*n) - 1].place, why.substr(colon + 2));
        else
            error({&source.path, 1}, why);
    }

    // The frame line, or nothing for a line with a condition it cannot read.
    std::optional<FrameLine> conditional(const Line& line, Frame& frame) {
        FrameLine out{line, {}};
        if (word(line.text, 0).substr(0, 1) != "[")
            return out;
        const size_t open = line.text.find('['), close = line.text.find(']');
        if (close == std::string::npos) {
            error(line.place, "a condition is written [PART], [!PART] or [CHANNEL n]");
            return std::nullopt;
        }
        std::string_view inside = std::string_view(line.text).substr(open + 1, close - open - 1);
        out.line.text = line.text.substr(close + 1);
        Condition& c = out.condition;
        if (word(inside, 0) == "CHANNEL") {
            auto n = number(word(inside, 1));
            if (!n || *n < 0 || *n > 15 || !word(inside, 2).empty()) {
                error(line.place, "a channel condition is written [CHANNEL n], n from 0 to 15");
                return std::nullopt;
            }
            c.channel = static_cast<int>(*n);
            frame.perChannel = true;
            return out;
        }
        c.negated = !inside.empty() && inside[0] == '!';
        c.part = std::string(word(inside.substr(c.negated ? 1 : 0), 0));
        if (c.part.empty() || !word(inside.substr(c.negated ? 1 : 0), 1).empty()) {
            error(line.place, "a condition is written [PART], [!PART] or [CHANNEL n]");
            return std::nullopt;
        }
        frame.parts.insert(c.part);
        return out;
    }

    FrameUse frameUse(const Line& line, const std::string& name, const Frame& frame) {
        FrameUse use{&frame, 0, {}};
        bool counted = false;
        for (int i = 2; !word(line.text, i).empty(); ++i) {
            std::string option(word(line.text, i));
            if (option == "CHANNELS") {
                counted = true;
                auto n = number(word(line.text, ++i));
                if (!n || *n < 1 || *n > 16)
                    error(line.place, "CHANNELS takes a count from 1 to 16");
                else
                    use.channels = static_cast<int>(*n);
            } else if (!frame.parts.count(option)) {
                error(line.place, "frame " + name + " has no part " + option);
            } else {
                use.parts.insert(option);
            }
        }
        if (frame.perChannel && !counted)
            error(line.place, "frame " + name + " needs CHANNELS n");
        return use;
    }

    static void takeFrameLines(const std::vector<FrameLine>& from, const FrameUse& use,
                               std::vector<Line>& lines) {
        for (const FrameLine& l : from) {
            const Condition& c = l.condition;
            const bool taken = c.channel >= 0   ? c.channel < use.channels
                               : c.part.empty() ? true
                                                : use.parts.count(c.part) != (c.negated ? 1u : 0u);
            if (taken)
                lines.push_back(l.line);
        }
    }

    void emitDialog(const Line& header, const FrameUse& frame, const std::vector<Line>& body,
                    const Line* end, std::vector<Line>& out) {
        std::vector<Line> lines{header};
        if (frame.frame)
            takeFrameLines(frame.frame->before, frame, lines);
        lines.insert(lines.end(), body.begin(), body.end());
        if (frame.frame)
            takeFrameLines(frame.frame->after, frame, lines);
        if (end)
            lines.push_back(*end);
        std::map<long long, Place> controls;
        for (Line& line : lines) {
            if (word(line.text, 0) != "CONTROL")
                continue;
            auto id = resolveId(line);
            if (!id || *id == -1)
                continue;
            auto [first, fresh] = controls.try_emplace(*id, line.place);
            if (!fresh)
                error(line.place, "control id " + std::to_string(*id) + " is in dialog " +
                                      dialogName(header) + " twice; first at " +
                                      where(first->second));
        }
        out.insert(out.end(), lines.begin(), lines.end());
    }

    // A named control id becomes its number in the line.
    std::optional<long long> resolveId(Line& line) {
        size_t start = 0;
        std::string_view token = word(line.text, 1, &start);
        if (token.empty())
            return std::nullopt; // the parser says what is missing
        if (auto n = number(token))
            return n;
        size_t plus = token.find('+');
        std::string_view name = token.substr(0, plus);
        std::optional<long long> offset =
            plus == std::string_view::npos ? 0 : number(token.substr(plus + 1));
        auto found = ids_.find(name);
        if (found == ids_.end() || !offset || *offset < 0) {
            error(line.place, "unknown control id '" + std::string(token) + "'");
            return std::nullopt;
        }
        const long long id = found->second + *offset;
        line.text.replace(start, token.size(), std::to_string(id));
        return id;
    }

    const IdTable& ids_;
    std::vector<std::string>& errors_;
    Definitions defined_;
    std::map<std::string, Frame> frames_;
};

} // namespace

void ReadIdHeader(std::string_view text, const std::string& path, IdTable& ids,
                  std::vector<std::string>& errors) {
    Source source{"", path, std::string(text)};
    for (const Line& line : linesOf(source)) {
        const auto entry = enumerator(line.text);
        if (!entry)
            continue;
        if (!ids.try_emplace(entry->first, static_cast<int>(entry->second)).second)
            errors.push_back(where(line.place) + ": control id name " + entry->first +
                             " is defined twice");
    }
}

Result Compile(const std::vector<Source>& sources, const IdTable& ids) {
    Result result;
    Compiler compiler(ids, result);
    for (const Source& s : sources) {
        if (endsWith(s.name, ".str"))
            compiler.strings(s);
        else if (endsWith(s.name, ".bitmaps"))
            compiler.bitmaps(s);
        else if (endsWith(s.name, ".menu"))
            compiler.menu(s);
        else if (endsWith(s.name, ".dlg"))
            compiler.collectFrames(s);
    }
    for (const Source& s : sources)
        result.files.push_back(
            {s.name, endsWith(s.name, ".dlg") ? compiler.dialogs(s) : s.content});
    if (!result.errors.empty())
        result.files.clear();
    return result;
}

std::string EmbeddingSource(const std::vector<ResourceFile>& files) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string arrays, entries;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string array = "r" + std::to_string(i);
        arrays += "const unsigned char " + array + "[] = {";
        for (unsigned char c : files[i].content) {
            arrays += "0x";
            arrays += kHex[c >> 4];
            arrays += kHex[c & 15];
            arrays += ',';
        }
        arrays += "0};\n";
        std::string name;
        for (char c : files[i].name) {
            if (c == '"' || c == '\\')
                name += '\\';
            name += c;
        }
        entries += "        {\"" + name + "\", std::string(reinterpret_cast<const char*>(" + array +
                   "), " + std::to_string(files[i].content.size()) + ")},\n";
    }
    return "// Generated from resources/ by the build; do not edit.\n"
           "#include \"platform/resources.h\"\n\n"
           "namespace {\n" +
           arrays +
           "} // namespace\n\n"
           "void RegisterOwnResources(HINSTANCE instance) {\n"
           "    plat::AddResourceFiles(instance, {\n" +
           entries +
           "    });\n"
           "}\n";
}

} // namespace plat::rc
