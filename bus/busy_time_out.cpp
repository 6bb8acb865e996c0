/*
 * Gives the reply wait in milliseconds: BusyTimeOut when positive, else the Brand's default.
 */
#include "bus/busy_time_out.h"

#include "host/library.h"

int BusyTimeOut = 1500;

int DefaultBusyTimeOut() {
    return ThisBrand().defaultBusyTimeOut;
}

int EffectiveBusyTimeOut() {
    return BusyTimeOut > 0 ? BusyTimeOut : DefaultBusyTimeOut();
}
