// Records that cross the boundary to the host. The host lays them out
// byte-packed, 32-bit little-endian; the offsets are part of the interface.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <cstring>

#pragma pack(push, 1)

// Declared ahead so the two procedure pointer types can name it before its layout is given.
struct ModuleRecord;
using ModuleProcFn = LRESULT (*)(ModuleRecord* module, UINT message, WPARAM wParam, LPARAM lParam);
using ProcessModuleFn = int (*)(ModuleRecord* module);

// A module class as handed to the host, 180 bytes: the named fields fill the first 60 and
// reserved60 the rest. The offsets asserted below hold only where pointers and handles take four
// bytes.
struct ModuleClassDef {
    HINSTANCE instance;
    const char* className;
    int32_t settingsSize;
    int32_t runtimeSize;
    int32_t channelRuntimeSize;
    int32_t menuCommand;
    const char* defaultName;
    const char* description;
    int32_t helpContext;
    const char* helpFile;
    int32_t reserved40;
    HBITMAP iconBitmap;
    HBITMAP inputBitmap;
    ModuleProcFn moduleProc;
    ProcessModuleFn processModule;
    BYTE reserved60[120];
};

// Twelve bytes: pack(1) puts the double straight after the int32, at offset 4, with no padding.
struct OutputConnector {
    int32_t blockSize;
    double sampleDistance;
};

// Of variable length: samples is declared with one element but is indexed up to sampleCount. A
// block of n samples therefore spans 24 + 4 * n bytes, and host[6] keeps startTime at offset 6.
struct DataBlock {
    BYTE host[6];
    double startTime;
    double sampleDistance;
    uint16_t sampleCount;
    float samples[1]; // sampleCount of them
};

// 1032 bytes. Each hostNNN array starts at the offset in its name and keeps the known fields where
// the host reads them. Several of those fields land on unaligned offsets, such as inputCount at
// 118 and inputChannel at 378, so their numbers are copied bytewise, as InputChannelNumber does.
struct ModuleRecord {
    HWND ownerWindow;
    BYTE host4[36];
    // Thirteen bytes with no terminator promised; NameText copies it into a 14-byte array that
    // ends in '\0'.
    char name[13];
    char comment[41];
    BYTE host94[24];
    int32_t inputCount;
    BYTE host122[256];
    int32_t inputChannel[16];
    BYTE host442[384];
    int32_t outputCount;
    // Its two bytes move outputChannel from 830 to 832.
    uint16_t namesFlag;
    int32_t outputChannel[16];
    // Sixteen four-byte pointers: 896 + 64 = 960, where settings starts.
    OutputConnector* outputConnector[16];
    void* settings;
    void* runtime;
    void* channelRuntime[16];
};

struct FieldDesc {
    const char* fieldName;
    const char* typeText;
    int32_t offset;
    int32_t reserved;
};

// 1488 bytes: 16 + 16 * 24 = 400 for copyFlags, 400 + 16 * 4 = 464 for units, and 464 + 16 * 64 =
// 1488.
struct NamesTransfer {
    int32_t valid;
    int32_t namesPresent;
    int32_t unitsPresent;
    int32_t flagsPresent;
    char names[16][24];
    BOOL copyFlags[16];
    char units[16][64];
};

// Ten int32 words take the first 40 bytes and text adds 129, so sizeof is 169. pack(1) keeps that
// odd size with no tail padding.
struct GlobalVarNotice {
    int32_t size;
    int32_t word4;
    int32_t param;
    int32_t word12;
    int32_t stringNumber;
    int32_t word20;
    int32_t word24;
    int32_t word28;
    int32_t word32;
    int32_t word36;
    char text[129];
};

// 56 bytes: actionName's 20 bytes run from 8 to 28, and host40 fills 40 to 52 before zero52.
struct ActionDesc {
    HINSTANCE instance;
    int32_t action;
    char actionName[20];
    int32_t zero28;
    int32_t textId;
    int32_t zero36;
    BYTE host40[12];
    int32_t zero52;
};

#pragma pack(pop)

// Each assert ties a field to the host's offset, so a change of a field's type or order fails the
// build here instead of misreading the host's memory.
static_assert(sizeof(ModuleClassDef) == 180);
static_assert(offsetof(ModuleClassDef, instance) == 0);
static_assert(offsetof(ModuleClassDef, reserved60) == 60);
static_assert(offsetof(ModuleClassDef, className) == 4);
static_assert(offsetof(ModuleClassDef, settingsSize) == 8);
static_assert(offsetof(ModuleClassDef, runtimeSize) == 12);
static_assert(offsetof(ModuleClassDef, channelRuntimeSize) == 16);
static_assert(offsetof(ModuleClassDef, menuCommand) == 20);
static_assert(offsetof(ModuleClassDef, defaultName) == 24);
static_assert(offsetof(ModuleClassDef, description) == 28);
static_assert(offsetof(ModuleClassDef, helpContext) == 32);
static_assert(offsetof(ModuleClassDef, helpFile) == 36);
static_assert(offsetof(ModuleClassDef, reserved40) == 40);
static_assert(offsetof(ModuleClassDef, iconBitmap) == 44);
static_assert(offsetof(ModuleClassDef, inputBitmap) == 48);
static_assert(offsetof(ModuleClassDef, moduleProc) == 52);
static_assert(offsetof(ModuleClassDef, processModule) == 56);

static_assert(sizeof(OutputConnector) == 12);
static_assert(offsetof(OutputConnector, blockSize) == 0);
static_assert(offsetof(OutputConnector, sampleDistance) == 4);

static_assert(offsetof(DataBlock, host) == 0);
static_assert(offsetof(DataBlock, startTime) == 6);
static_assert(offsetof(DataBlock, sampleDistance) == 14);
static_assert(offsetof(DataBlock, sampleCount) == 22);
static_assert(offsetof(DataBlock, samples) == 24);

static_assert(offsetof(ModuleRecord, ownerWindow) == 0);
static_assert(offsetof(ModuleRecord, name) == 40);
static_assert(offsetof(ModuleRecord, comment) == 53);
static_assert(offsetof(ModuleRecord, inputCount) == 118);
static_assert(offsetof(ModuleRecord, inputChannel) == 378);
static_assert(offsetof(ModuleRecord, outputCount) == 826);
static_assert(offsetof(ModuleRecord, namesFlag) == 830);
static_assert(offsetof(ModuleRecord, outputChannel) == 832);
static_assert(offsetof(ModuleRecord, outputConnector) == 896);
static_assert(offsetof(ModuleRecord, settings) == 960);
static_assert(offsetof(ModuleRecord, runtime) == 964);
static_assert(offsetof(ModuleRecord, channelRuntime) == 968);
static_assert(sizeof(ModuleRecord) == 1032);

static_assert(offsetof(FieldDesc, fieldName) == 0);
static_assert(offsetof(FieldDesc, typeText) == 4);
static_assert(offsetof(FieldDesc, offset) == 8);
static_assert(offsetof(FieldDesc, reserved) == 12);
static_assert(sizeof(FieldDesc) == 16);

static_assert(sizeof(NamesTransfer) == 1488);
static_assert(offsetof(NamesTransfer, valid) == 0);
static_assert(offsetof(NamesTransfer, namesPresent) == 4);
static_assert(offsetof(NamesTransfer, unitsPresent) == 8);
static_assert(offsetof(NamesTransfer, flagsPresent) == 12);
static_assert(offsetof(NamesTransfer, names) == 16);
static_assert(offsetof(NamesTransfer, copyFlags) == 400);
static_assert(offsetof(NamesTransfer, units) == 464);

static_assert(sizeof(GlobalVarNotice) == 169);
static_assert(offsetof(GlobalVarNotice, size) == 0);
static_assert(offsetof(GlobalVarNotice, word4) == 4);
static_assert(offsetof(GlobalVarNotice, param) == 8);
static_assert(offsetof(GlobalVarNotice, word12) == 12);
static_assert(offsetof(GlobalVarNotice, word20) == 20);
static_assert(offsetof(GlobalVarNotice, word24) == 24);
static_assert(offsetof(GlobalVarNotice, word28) == 28);
static_assert(offsetof(GlobalVarNotice, word32) == 32);
static_assert(offsetof(GlobalVarNotice, word36) == 36);
static_assert(offsetof(GlobalVarNotice, stringNumber) == 16);
static_assert(offsetof(GlobalVarNotice, text) == 40);

static_assert(offsetof(ActionDesc, instance) == 0);
static_assert(offsetof(ActionDesc, host40) == 40);
static_assert(offsetof(ActionDesc, action) == 4);
static_assert(offsetof(ActionDesc, actionName) == 8);
static_assert(offsetof(ActionDesc, zero28) == 28);
static_assert(offsetof(ActionDesc, textId) == 32);
static_assert(offsetof(ActionDesc, zero36) == 36);
static_assert(offsetof(ActionDesc, zero52) == 52);
static_assert(sizeof(ActionDesc) == 56);

// Codes of the host's calls to a module procedure.
enum ModuleMessage : UINT {
    MODMSG_PROBE = 1,
    MODMSG_CHECK_CHANNELS = 2,
    MODMSG_CREATE = 101,
    MODMSG_DELETE = 102,
    MODMSG_SETTINGS = 103,
    MODMSG_REFRESH = 104,
    MODMSG_LOADED = 105,
    MODMSG_START = 106,
    MODMSG_STOP = 107,
    MODMSG_ACTION_QUERY = 117,
    MODMSG_ACTION_EXECUTE = 118,
    MODMSG_ACTION_119 = 119,
    MODMSG_ACTION_120 = 120,
    MODMSG_ACTION_121 = 121,
    MODMSG_ACTION_122 = 122,
    MODMSG_ACTION_123 = 123,
    MODMSG_ACTION_DESCRIBE = 124,
    MODMSG_128 = 128,
    MODMSG_OUTPUT_NAMES = 151,
    MODMSG_INPUT_NAME = 152,
    MODMSG_COPY_NAMES = 153,
    MODMSG_FIELD_TABLE = 154,
    MODMSG_EXPORT_NAMES = 167,
    MODMSG_IMPORT_NAMES = 168,
    MODMSG_NOTIFY_GLOBALS = 170,
    MODMSG_172 = 172,
    MODMSG_TIMEBASE = 201,
    MODMSG_UNIT = 202,
};

// Host window messages of the look-up by name.
inline constexpr UINT VNXMSG_GETVARIABLE = 30000;
inline constexpr UINT VNXMSG_GETFUNCTION = 30001;

// The host's number of input `k` (from 1). The record is packed: its numbers
// are copied, never referenced.
inline int32_t InputChannelNumber(const ModuleRecord* module, int k) {
    // The copy reads the four bytes at byte 4 * k of inputChannel, so k = 2 reads its bytes 8 to
    // 11; a plain int32_t access at that unaligned place is avoided.
    int32_t number = 0;
    std::memcpy(&number, reinterpret_cast<const BYTE*>(module->inputChannel) + k * sizeof number,
                sizeof number);
    return number;
}
// The mirror of InputChannelNumber: the same byte offset, written with memcpy.
inline void SetInputChannelNumber(ModuleRecord* module, int k, int32_t number) {
    std::memcpy(reinterpret_cast<BYTE*>(module->inputChannel) + k * sizeof number, &number,
                sizeof number);
}
