// The host's functions and variables, bound by name at set-up.
#pragma once

#include "host/records.h"

// Functions of the host that the library calls. Filled by the look-up.
struct HostFunctions {
    void* (*NewMemAlloc)(uint32_t size, const char* file, int line);
    void (*NewDoMemFree)(void* block, const char* file, int line);
    BOOL (*DefineDllModule)();
    BOOL (*DefineDllVariable)(const char* name, void* address, int size);
    int (*RegisterModuleClass)(ModuleClassDef* def);
    LRESULT (*PerformDefaultAction)(ModuleRecord* module, UINT msg, WPARAM wParam, LPARAM lParam);
    DataBlock* (*GetCurrentOutputBlock)(OutputConnector* connector);
    void (*NewReleaseOutputBlock)(OutputConnector* connector, const char* file, int line);
    DataBlock* (*GetInputBlock)(ModuleRecord* module, int input);
    void (*NewReleaseInputBlock)(ModuleRecord* module, int input, const char* file, int line);
    void (*ChangeModuleSize)(ModuleRecord* module, int inputs, int outputs);
    void (*ChangeModuleName)(ModuleRecord* module, const char* name);
    void (*CopyChannelName)(OutputConnector* connector, const char* name);
    void (*FillUnitList)(HWND dialog, int controlId, const char* unit);
    void (*ShowWarning)(const char* caption, const char* text);
    void (*ShowInternalError)(const char* text, const char* file, int line);
    void (*StopExperiment)();
    double (*CurrentExperimentTime)(int flag);
    void (*GlStr_Set)(WORD number, const char* text, int length);
    BOOL (*GlVar_Get)(WORD number, double* value);
    BOOL (*ExpandVarNumber)(const char* text, int length, WORD* number);
    void (*GlVar_SetSyntax)(char* buffer, WORD number);
    void (*SetMenuForGlobalVars)(HWND dialog, int controlId);
    void (*GlvoModuleNotifyGlobalVar)(GlobalVarNotice* notice);
    void (*RegisterMenuEntry)(int command, void (*handler)());
    HFONT (*CreateStackedFontIndirect)(const LOGFONT* font);
    void (*DeleteStackedObject)(HGDIOBJ object);
};

// Host variables that the library reads.
struct HostVariables {
    HINSTANCE hInstVnx;
    HMENU MainMenu;
    ModuleRecord** CurrentModulePtr; // fetched by address
    int bDecLeadingZero;
    const char* DezTrenn;
    HBITMAP* hBitChannel;   // 4 bitmaps
    HBITMAP* hBitLessMore;  // 6 bitmaps
    const char* ExeFileDir; // ends in a separator
};

extern HostFunctions Host;
extern HostVariables HostVars;

// Memory from the host's allocator, with the caller's source position.
#define HOST_ALLOC(size) Host.NewMemAlloc((size), __FILE__, __LINE__)
#define HOST_FREE(block) Host.NewDoMemFree((block), __FILE__, __LINE__)
// Reports an internal inconsistency with "DLL:" and the source position.
#define HOST_INTERNAL_ERROR(text) Host.ShowInternalError((text), "DLL:" __FILE__, __LINE__)
