/*
 * Converts doubles to and from the text the user sees, following the host's decimal separator and
 * leading-zero setting in HostVars. FormatValue prints with snprintf, then applies the
 * leading-zero rule, then swaps '.' for the host's separator. That order matters because
 * ApplyLeadingZeroRule looks for a literal "0." prefix. ParseValue and ValueTextEnd read the other
 * way and accept '.', ',' or the host's separator.
 */
#include "host/numtext.h"

#include "host/hostapi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Only the first character of the host's separator text counts; a null pointer falls back to '.'.
char hostSeparator() {
    const char* separator = HostVars.DezTrenn;
    return separator ? separator[0] : '.';
}

} // namespace

void FormatValue(char* buffer, double value, int decimals) {
    int digits = std::min(std::abs(decimals), 16);
    double magnitude = std::fabs(value);
    // Exponent form is chosen by size alone above 1000000; small values use it only for a negative
    // count. For example, 0.05 with decimals -3 gives "%.3e", "5.000e-02", while with 3 it gives
    // "%.3f", "0.050".
    bool exponent = magnitude > 1000000 || (decimals < 0 && value != 0 && magnitude < 0.1);
    char format[8];
    // The widest format, "%.16e", is five characters plus the terminator, so it fits in eight.
    std::snprintf(format, sizeof format, "%%.%d%c", digits, exponent ? 'e' : 'f');
    std::snprintf(buffer, 32, format, value);
    ApplyLeadingZeroRule(buffer);
    ApplyDecimalSeparator(buffer);
}

double ParseValue(char* text) {
    char separator = hostSeparator();
    for (char* p = text; *p; ++p)
        if (*p == ',' ||
            (separator != '.' && separator != ',' && separator != '\0' && *p == separator))
            *p = '.';
    return std::atof(text);
}

const char* ValueTextEnd(const char* text) {
    const char separator = hostSeparator();
    auto digits = [&text] {
        const char* from = text;
        while (*text >= '0' && *text <= '9')
            ++text;
        return text - from;
    };
    if (!text)
        return nullptr;
    if (*text == '+' || *text == '-')
        ++text;
    auto mantissa = digits();
    // Digits on both sides are counted together, so ".5" and "5." are numbers but a lone "-."
    // gives null.
    if (*text == '.' || *text == ',' || (separator != '\0' && *text == separator)) {
        ++text;
        mantissa += digits();
    }
    if (mantissa == 0)
        return nullptr;
    if (*text == 'e' || *text == 'E') {
        ++text;
        if (*text == '+' || *text == '-')
            ++text;
        if (digits() == 0)
            return nullptr;
    }
    return text;
}

void ApplyDecimalSeparator(char* text) {
    char separator = hostSeparator();
    if (separator == '.' || separator == '\0') // an empty separator would cut the text
        return;
    if (char* point = std::strchr(text, '.'))
        *point = separator;
}

void ApplyLeadingZeroRule(char* text) {
    if (HostVars.bDecLeadingZero || std::strlen(text) <= 2)
        return;
    if (std::strncmp(text, "0.", 2) == 0)
        text[0] = ' ';
    else if (std::strncmp(text, "-0.", 3) == 0)
        text[1] = ' ';
}
