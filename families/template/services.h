// What the frame uses of the library framework and the bus layer.
#pragma once

#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/scan.h"
#include "bus/transact.h"
#include "host/dialog_frame.h"
#include "host/framework/channel_bar.h"
#include "host/framework/measure_defaults.h"
#include "host/framework/measure_dialogs.h"
#include "host/framework/probe.h"
#include "host/framework/scanlist.h"
#include "host/framework/watchdog.h"
#include "host/measure_params.h"
#include "host/utility.h"
#include "platform/dialog.h"
#include "platform/ui.h"
