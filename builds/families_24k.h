// The 24K build's family entry points, for tests that call them directly.
#pragma once

#include "builds/registration_list.h"

#define VNX_FAMILY VNX_FAMILY_DECLARATION
#include "builds/families_24k.inc"
#undef VNX_FAMILY
