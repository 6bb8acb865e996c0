// Entry points of the voltage and thermocouple input families.
#pragma once

#include "families/template/family.h"

TMPL_DECLARE_ENTRY_POINTS(Kr2019);
TMPL_DECLARE_ENTRY_POINTS(Kr2054);
TMPL_DECLARE_ENTRY_POINTS(Kr2054p);
TMPL_DECLARE_ENTRY_POINTS(Kr2007);
