/*
 * Tests over the serial bus which module answers at an address and whether it wants checksums. The
 * command is written into a caller's buffer, and TransactCom leaves the reply in that same buffer.
 * runTest opens the port, decides the checksum mode with DetectChecksum, reads the model with the
 * reader it is given and closes the port before showing the result. Only a model whose last three
 * digits match the expected one counts as a pass.
 */
#include "framework/probe.h"

#include "bus/com_port.h"
#include "bus/transact.h"
#include "host/library.h"
#include "host/utility.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "platform/window.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

ComResult askProbe(int com, int address, BOOL checksum, char (&buffer)[20]) {
    // Masking to the low byte keeps "%02X" at two hex digits, so the command always fits the
    // 20-byte buffer.
    std::snprintf(buffer, sizeof buffer, "$%02X2", address & 0xFF);
    return TransactCom(com, buffer, sizeof buffer, checksum, 0);
}

// A decimal number of at most five characters: leading blanks and a sign are
// taken, reading stops at the first non-digit; no digit gives 0.
int numberOf(const char* text) {
    // The six-byte field keeps only the first five characters, so "1234567" reads as 12345.
    char field[6] = "";
    std::snprintf(field, sizeof field, "%s", text);
    const char* p = field;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        value = value * 10 + (*p++ - '0');
    value = negative ? -value : value;
    return value > 99999 ? -2 : value;
}

// Sends a name or type query, once more when the reply is lost or garbled;
// true when the reply in `buffer` is usable.
bool askName(int com, const char* command, int checksum, char (&buffer)[30]) {
    // The command is written again on each attempt because the previous reply overwrote the
    // buffer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::snprintf(buffer, sizeof buffer, "%s", command);
        ComResult result = TransactCom(com, buffer, sizeof buffer, checksum, 0);
        // A wrong checksum still leaves a readable name.
        if ((result == COMRES_OK || result == COMRES_CHECKSUM) && buffer[0] == '!')
            return true;
    }
    return false;
}

std::string loadString(UINT id) {
    char text[256] = "";
    LoadString(LibraryInstance, id, text, sizeof text);
    return text;
}

using ModelReader = int (*)(int com, int address, int slot, int checksum);

int runTest(int com, int address, int slot, int expected, ModelReader readModel) {
    if (bExperimentIsRunning)
        return 0;
    if (com < 1 || com > MAX_COM_PORTS) {
        ShowWarningId(" ?", 1550);
        return 0;
    }
    if (address < LowestModuleAddress) {
        ShowWarningId(" ?", 1551);
        return 0;
    }
    SetWaitCursor();
    char caption[128];
    std::snprintf(caption, sizeof caption, loadString(1545).c_str(), com, address);
    if (!OpenCom(com, caption)) {
        SetArrowCursor();
        return 0;
    }
    int probe = DetectChecksum(com, address);
    if (probe == 0) {
        CloseCom(com);
        MessageBox(GetActiveWindow(), loadString(1547).c_str(), caption, MB_OK | MB_ICONERROR);
        SetArrowCursor();
        return 0;
    }
    // Only 1 means checksums; DetectChecksum's 2 gives 0 here.
    int checksum = probe == 1;
    int model = readModel(com, address, slot, checksum);
    CloseCom(com);

    UINT textId;
    UINT icon = MB_ICONERROR;
    // Only the last three digits are compared: a model of 4017 passes an expected 7017, since both
    // leave 17.
    if (model % 1000 == expected % 1000) {
        textId = 1546;
        icon = MB_ICONINFORMATION;
    } else if (model < 0) {
        // A model of -2 gets its own text, 1549; any other negative value shares the text 1547
        // with an unanswered probe.
        textId = model == -2 ? 1549 : 1547;
    } else if (model == 0) {
        textId = 1544;
        icon = MB_ICONINFORMATION;
    } else {
        textId = 1548;
    }
    char text[512];
    std::snprintf(text, sizeof text, loadString(textId).c_str(), model);
    // The checksum mode is appended only for a match or a module that gave no model, and strncat
    // keeps the text within its 512 bytes.
    if (textId == 1546 || textId == 1544) {
        std::string withChecksum = "\n" + loadString(checksum ? 1305 : 1306);
        std::strncat(text, withChecksum.c_str(), sizeof text - std::strlen(text) - 1);
    }
    MessageBox(GetActiveWindow(), text, caption, MB_OK | icon);
    SetArrowCursor();
    return textId == 1546 ? 1 : 0;
}

} // namespace

int DetectChecksum(int com, int address) {
    char buffer[20];
    // A '?' may be a line garbled on the way as well as a module that wants
    // checksums: only a second one says so.
    ComResult result = askProbe(com, address, FALSE, buffer);
    // The unchecked probe is sent again after a failed transaction or a '?'.
    if (result != COMRES_OK || buffer[0] == '?')
        result = askProbe(com, address, FALSE, buffer);
    if (result == COMRES_OK && buffer[0] != '?')
        return 2;
    // Whatever a module answers to both checksum tries, it uses checksums.
    if (askProbe(com, address, TRUE, buffer) == COMRES_OK ||
        askProbe(com, address, TRUE, buffer) == COMRES_OK)
        return 1;
    return 0;
}

int ReadModuleName(int com, int address, int checksum) {
    char command[8];
    std::snprintf(command, sizeof command, "$%02XM", address & 0xFF);
    char buffer[30];
    // A reply shorter than three characters has no model digits after its first three characters.
    if (!askName(com, command, checksum, buffer) || std::strlen(buffer) < 3)
        return 0;
    return numberOf(buffer + 3);
}

int ReadSlotType(int com, int address, int slot, int checksum) {
    if (!ThisBuild().hasSlotField || slot < 0 || slot > 7)
        return 0;
    char command[8];
    // Slots 0 to 3 are read with "T" and slots 4 to 7 with "T1".
    std::snprintf(command, sizeof command, slot < 4 ? "$%02XT" : "$%02XT1", address & 0xFF);
    char buffer[30];
    if (!askName(com, command, checksum, buffer))
        return 0;
    // Cutting at 11 keeps the first three characters and four two-character codes. For slot 5, the
    // position is 3 + 2 × 1 = 5.
    buffer[11] = '\0';
    size_t position = 3 + 2 * static_cast<size_t>(slot % 4);
    char code[3] = "";
    if (position < std::strlen(buffer))
        std::snprintf(code, sizeof code, "%s", buffer + position);
    char text[8];
    // A code "17" becomes "3017", which reads as 3017. A reply too short for the slot gives "30",
    // which reads as 30.
    std::snprintf(text, sizeof text, "30%s", code);
    return numberOf(text);
}

int TestModule(int com, int address, int expected) {
    // The capture-less lambda converts to a ModelReader and discards the slot argument.
    return runTest(com, address, 0, expected,
                   [](int c, int a, int, int checksum) { return ReadModuleName(c, a, checksum); });
}

int TestSlotModule(int com, int address, int slot, int expected) {
    return runTest(com, address, slot, expected, ReadSlotType);
}
