// What the frame uses of the library framework and the bus layer.
#pragma once

#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/scan.h"
#include "bus/transact.h"
#include "host/channel_bar.h"
#include "host/dialog_frame.h"
#include "host/measure_dialogs.h"
#include "host/measure_params.h"
#include "host/probe.h"
#include "host/scanlist.h"
#include "host/utility.h"
#include "host/watchdog.h"
#include "platform/dialog.h"
#include "platform/ui.h"
