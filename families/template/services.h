// What the frame uses of the library framework and the bus layer.
#pragma once

#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/scan.h"
#include "bus/transact.h"
#include "framework/channel_bar.h"
#include "framework/measure_defaults.h"
#include "framework/measure_dialogs.h"
#include "framework/probe.h"
#include "framework/scanlist.h"
#include "framework/watchdog.h"
#include "host/dialog_frame.h"
#include "host/measure_params.h"
#include "host/utility.h"
#include "platform/dialog.h"
#include "platform/ui.h"
