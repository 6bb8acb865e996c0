// Settings dialogs of test-only families, in the resource compiler's text:
// the frame's own controls, the channel buttons and the family's own.
#pragma once

#include <string>

namespace testdlg {

inline std::string Control(int id, const char* cls, int x, int y,
                           const char* style = "WS_TABSTOP") {
    return "CONTROL " + std::to_string(id) + " " + cls + " \"\" " + std::to_string(x) + " " +
           std::to_string(y) + " 40 14 " + style + "\n";
}

// `buttons` channel buttons with their labels; `lessMore` adds the less and
// more buttons of a bar that counts channels.
inline std::string SettingsTemplate(const std::string& name, int buttons,
                                    const std::string& own = "", bool lessMore = false) {
    std::string t = "DIALOG " + name + " 0 0 330 280\nCAPTION \"" + name + "\"\n";
    t += Control(23018, "EDIT", 10, 10) + Control(23019, "EDIT", 10, 30);
    t += Control(1050, "COMBOBOX", 10, 50, "CBS_DROPDOWNLIST") +
         Control(1051, "COMBOBOX", 60, 50, "CBS_DROPDOWNLIST");
    t += Control(1052, "BUTTON", 110, 50) + Control(1042, "BUTTON", 160, 50);
    if (lessMore)
        t += Control(23000, "ZOZ:CONTROLLESSMORE", 10, 80, "") +
             Control(23001, "ZOZ:CONTROLLESSMORE", 40, 80, "");
    for (int i = 0; i < buttons; ++i)
        t += Control(23002 + i, "ZOZ:CONTROLKANAL", 70 + 24 * i, 80, "") +
             Control(1700 + i, "STATIC", 70 + 24 * i, 70, "");
    t += Control(23021, "EDIT", 10, 120) +
         Control(23931, "COMBOBOX", 10, 140, "CBS_DROPDOWN|CBS_SORT");
    t += own;
    t += Control(1, "BUTTON", 10, 250) + Control(2, "BUTTON", 60, 250) +
         Control(9, "BUTTON", 110, 250);
    return t + "END\n";
}

} // namespace testdlg
