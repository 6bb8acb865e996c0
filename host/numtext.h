// Numbers as the user sees them: the host's decimal separator and its
// leading-zero rule; read back whatever separator was used.
#pragma once

// Writes the value with |decimals| decimals (at most 16) in fixed form, or in
// exponent form above 1000000, and for a negative count also for non-zero
// magnitudes below 0.1. Needs a buffer of 32 characters.
void FormatValue(char* buffer, double value, int decimals);
// Reads a number written with '.', ',' or the host's separator; the text's
// separators become '.' in place.
double ParseValue(char* text);
// Where the number that starts the text ends (a sign, digits with at most one
// of those separators, an exponent), or null when no number starts there;
// blanks are no part of a number.
const char* ValueTextEnd(const char* text);
// The first '.' becomes the host's separator.
void ApplyDecimalSeparator(char* text);
// Without the host's leading zero, "0.x" and "-0.x" lose that 0 to a blank.
void ApplyLeadingZeroRule(char* text);
