// Control ids of the settings dialog frame that every family dialog shares.
// The code uses them as constants, and the resource compiler (platform/rc/)
// reads the "NAME = VALUE," lines so that the ".dlg" files can name them:
// keep one per line.
#pragma once

enum : int {
    // The channel bar: less and more, then one button per channel (to 23017),
    // each with its label (to 1715).
    IDC_CHBAR_LESS = 23000,
    IDC_CHBAR_MORE = 23001,
    IDC_CHBAR_FIRST = 23002,
    IDC_CHBAR_LABEL_FIRST = 1700,
    // The module's name and comment, the current channel's name and unit.
    IDC_MODULE_NAME = 23018,
    IDC_COMMENT = 23019,
    IDC_CHANNEL_NAME = 23021,
    IDC_UNIT = 23931,
    // The module's port and address, its test and its measurement parameters.
    IDC_COM_PORT = 1050,
    IDC_ADDRESS = 1051,
    IDC_TEST = 1052,
    IDC_MEASUREMENT = 1042,
    // The output kind's copy box beside the channel name, and the watchdog
    // button in its group.
    IDC_COPY_NAME = 23930,
    IDC_WATCHDOG_GROUP = 1149,
    IDC_WATCHDOG = 1150,
    // A slot card's slot in its controller.
    IDC_SLOT = 1057,
};
