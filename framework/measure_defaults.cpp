#include "framework/measure_defaults.h"

#include "framework/scanlist.h"

#include <cstring>

void DefaultMeasureParams(MeasureParams* params) {
    int count = ScanListCount();
    if (count > 0) {
        std::memcpy(params, ScanListParams(count - 1), sizeof *params);
        return;
    }
    // The safety value and the words after it stay as they are.
    params->Use_Global_Settings = 0;
    params->Time_Seconds = 1;
    params->Sample_Distance = 1.0;
    params->Error_Stop = 1;
    params->Error_Wait_Min = 0;
    params->Error_Set_Var = 0;
    params->Error_Var_Nr = 1;
    params->Watchdog_On = 0;
    params->Watchdog_Time = 6;
}
