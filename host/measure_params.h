// Sampling, error reaction and watchdog settings of one module. The block
// lives inside the module's settings, which the host stores byte for byte.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>

#pragma pack(push, 1)
struct MeasureParams {
    BOOL Use_Global_Settings; // 1: host's global block size and sample distance
    BOOL Time_Seconds;        // 1: sample distance shown in seconds, 0: minutes
    double Sample_Distance;   // seconds between samples (own time base)
    BOOL Error_Stop;          // 1: a failed request stops the experiment
    int32_t Error_Wait_Min;   // pause before going on, minutes (1..30240 in the dialog)
    BOOL Error_Set_Var;       // 1: the error text goes into a global string
    int32_t Error_Var_Nr;     // that global string's number (1..200 in the dialog)
    BOOL Watchdog_On;
    int32_t Watchdog_Time; // seconds, 2..13
    WORD Watchdog_Value;   // bit i: state of output i when the watchdog trips
    WORD Dummy2[4];
    BYTE reserved50[6]; // rest of the stored block
};
#pragma pack(pop)

static_assert(sizeof(MeasureParams) == 56);
static_assert(offsetof(MeasureParams, Time_Seconds) == 4);
static_assert(offsetof(MeasureParams, Sample_Distance) == 8);
static_assert(offsetof(MeasureParams, Error_Stop) == 16);
static_assert(offsetof(MeasureParams, Error_Wait_Min) == 20);
static_assert(offsetof(MeasureParams, Error_Set_Var) == 24);
static_assert(offsetof(MeasureParams, Error_Var_Nr) == 28);
static_assert(offsetof(MeasureParams, Watchdog_On) == 32);
static_assert(offsetof(MeasureParams, Watchdog_Time) == 36);
static_assert(offsetof(MeasureParams, Watchdog_Value) == 40);
static_assert(offsetof(MeasureParams, Dummy2) == 42);
