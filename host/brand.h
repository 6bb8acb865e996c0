// The product line (Brand) and everything it varies in the library, except
// the families' own choices, which their BrandRow tables hold.
#pragma once

#include "platform/wintypes.h"

// The product line, from the first four letters of the library's file name.
enum BrandCode : int {
    BRAND_DEFAULT,
    BRAND_XX01,
    BRAND_XX04,
    BRAND_XX03,
    BRAND_XX05,
    BRAND_XX06,
    BRAND_QARL
};

struct BrandProfile {
    BrandCode brand;
    const char* filePrefix;          // upper case; null for the Brand of every other name
    int lowestModuleAddress = 0;     // the smallest address dialogs offer and the module test takes
    const char* driverMenu = "XXX1"; // menu resource whose first popup joins the host's menu
    bool hasXx04Command = false;     // menu command 4993 is bound
    UINT helpFileId;                 // string holding the help file's name
    const char* settingsFile = "XX02.ini";
    int defaultBusyTimeOut = 1500; // ms, when the settings file gives none
    DWORD commandGapMs = 0;        // between two command lines on any ports; 0: none
    const char* gapNote = nullptr; // the monitor's note when a line waits for the gap
    bool programmingWait = false;  // the blocking transaction honours its wait

    // Request forms the Brand chooses. Analog output with a channel: the
    // command takes the address, the channel character (from firstChannel)
    // and the value.
    const char* analogOutCommand = "#%02X%c%+07.3f";
    char analogOutFirstChannel = 'A';
    // Counter read: the command takes the address and the channel; the reply
    // is a hexadecimal count or a decimal value.
    const char* counterCommand = "#%02X%1X";
    bool counterReplyHex = true;
    // Analog output by channel number ('0' + channel); null when the Brand has none.
    const char* channelOutCommand = nullptr;
    char channelOutReply = '>';
};

// The profile of a Brand, and of the library's Brand.
const BrandProfile& BrandProfileOf(BrandCode brand);
const BrandProfile& ThisBrand();

// The Brand of a library file name: the part after the last '\\' or '/',
// upper-cased, by its first four characters.
BrandCode BrandFromFileName(const char* fileName);
