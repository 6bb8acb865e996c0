// Text format of the ".dlg" resources. One file holds one or more dialogs:
//
//   # a comment line
//   DIALOG <name> <x> <y> <width> <height>
//   CAPTION "<text>"
//   FONT <height> <weight> "<face>"     optional; without it the dialog has no font
//   STYLE <flags>                        optional
//   CONTROL <id> <class> "<text>" <x> <y> <width> <height> [<flags>]
//   ...
//   END
//
// Positions and sizes are pixels, the dialog's on the screen and the controls'
// in the dialog. <id> is a number (-1 for labels nobody addresses). <class> is
// BUTTON, EDIT, STATIC, COMBOBOX, LISTBOX or a registered class name such as
// ZOZ:CONTROLKANAL. <flags> are names joined by '|' (BS_AUTORADIOBUTTON|WS_GROUP)
// or numbers; every control is WS_CHILD|WS_VISIBLE, and the flag HIDDEN makes
// one start hidden. Quoted text knows the escapes \" \\ \n and \t.
//
// The files under resources/ may also build a dialog on a shared frame and
// name control ids; the resource compiler (platform/rc/resource_compiler.h)
// turns them into this form when the library is built.
#include "platform/dialog_template.h"

#include "platform/dialog.h"

#include <charconv>
#include <optional>

namespace plat {

namespace {

struct Named {
    std::string_view name;
    DWORD value;
};

constexpr Named kFlags[] = {
    {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_TABSTOP", WS_TABSTOP},
    {"WS_GROUP", WS_GROUP},
    {"WS_POPUP", WS_POPUP},
    {"WS_BORDER", WS_BORDER},
    {"WS_VSCROLL", WS_VSCROLL},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_SYSMENU", WS_SYSMENU},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
    {"BS_RADIOBUTTON", BS_RADIOBUTTON},
    {"BS_GROUPBOX", BS_GROUPBOX},
    {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"ES_READONLY", ES_READONLY},
    {"CBS_SIMPLE", CBS_SIMPLE},
    {"CBS_DROPDOWN", CBS_DROPDOWN},
    {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
    {"CBS_SORT", CBS_SORT},
    {"LBS_NOTIFY", LBS_NOTIFY},
    {"LBS_SORT", LBS_SORT},
    {"LBS_USETABSTOPS", LBS_USETABSTOPS},
    {"SS_LEFT", SS_LEFT},
    {"SS_CENTER", SS_CENTER},
    {"SS_RIGHT", SS_RIGHT},
};

struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into words and quoted texts; nullopt for an open quote.
std::optional<std::vector<Token>> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\' && i < line.size()) {
                    char e = line[i++];
                    t.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    t.text += q;
                }
            }
            if (!closed)
                return std::nullopt;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                t.text += line[i++];
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

std::optional<long long> number(std::string_view s) {
    int base = 10;
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return negative ? -v : v;
}

// "A|B|0x10" -> flags; HIDDEN is reported separately.
std::optional<DWORD> flags(std::string_view s, bool* hidden) {
    DWORD v = 0;
    while (!s.empty()) {
        size_t bar = s.find('|');
        std::string_view part = s.substr(0, bar);
        if (part == "HIDDEN") {
            if (hidden)
                *hidden = true;
        } else if (long long f = StyleFlag(part); f >= 0) {
            v |= static_cast<DWORD>(f);
        } else if (auto n = number(part)) {
            v |= static_cast<DWORD>(*n);
        } else {
            return std::nullopt;
        }
        if (bar == std::string_view::npos)
            break;
        s.remove_prefix(bar + 1);
    }
    return v;
}

bool ints(const std::vector<Token>& t, size_t from, int* out[], size_t count) {
    if (t.size() < from + count)
        return false;
    for (size_t k = 0; k < count; ++k) {
        auto n = number(t[from + k].text);
        if (!n || t[from + k].quoted)
            return false;
        *out[k] = static_cast<int>(*n);
    }
    return true;
}

} // namespace

long long StyleFlag(std::string_view name) {
    for (const auto& f : kFlags)
        if (f.name == name)
            return f.value;
    return -1;
}

bool ParseDialogTemplates(std::string_view text, std::vector<DialogTemplate>& out,
                          std::string* error) {
    std::optional<DialogTemplate> open;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        auto tokens = tokenize(line);
        if (!tokens)
            return fail("unclosed quote");
        auto& t = *tokens;
        if (t.empty() || (!t[0].quoted && t[0].text[0] == '#'))
            continue;
        const std::string& key = t[0].text;
        if (key == "DIALOG") {
            if (open)
                return fail("DIALOG inside " + open->name);
            DialogTemplate d;
            if (t.size() != 6)
                return fail("DIALOG needs a name and four numbers");
            d.name = t[1].text;
            int* pos[] = {&d.x, &d.y, &d.width, &d.height};
            if (!ints(t, 2, pos, 4))
                return fail("bad DIALOG position");
            d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
            open = std::move(d);
            continue;
        }
        if (!open)
            return fail("'" + key + "' outside a DIALOG");
        if (key == "END") {
            out.push_back(std::move(*open));
            open.reset();
        } else if (key == "CAPTION") {
            if (t.size() != 2 || !t[1].quoted)
                return fail("CAPTION needs one quoted text");
            open->caption = t[1].text;
        } else if (key == "FONT") {
            int* size[] = {&open->fontHeight, &open->fontWeight};
            if (t.size() != 4 || !ints(t, 1, size, 2) || !t[3].quoted)
                return fail("FONT needs height, weight and a quoted face");
            open->fontFace = t[3].text;
            open->hasFont = true;
        } else if (key == "STYLE") {
            auto f = t.size() == 2 ? flags(t[1].text, nullptr) : std::nullopt;
            if (!f)
                return fail("bad STYLE");
            open->style = *f;
        } else if (key == "CONTROL") {
            ControlTemplate c;
            if (t.size() < 8 || t.size() > 9 || !t[3].quoted)
                return fail("CONTROL needs id, class, quoted text, four numbers and flags");
            auto id = number(t[1].text);
            if (!id)
                return fail("bad control id");
            c.id = static_cast<int>(*id);
            c.className = t[2].text;
            c.text = t[3].text;
            int* pos[] = {&c.x, &c.y, &c.width, &c.height};
            if (!ints(t, 4, pos, 4))
                return fail("bad CONTROL position");
            bool hidden = false;
            DWORD style = 0;
            if (t.size() == 9) {
                auto f = flags(t[8].text, &hidden);
                if (!f)
                    return fail("unknown flag in '" + t[8].text + "'");
                style = *f;
            }
            c.style = style | WS_CHILD | (hidden ? 0u : static_cast<DWORD>(WS_VISIBLE));
            open->controls.push_back(std::move(c));
        } else {
            return fail("unknown keyword '" + key + "'");
        }
    }
    if (open)
        return fail("missing END of " + open->name);
    return true;
}

} // namespace plat
