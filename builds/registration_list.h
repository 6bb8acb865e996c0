// A build's registration list from its families file: VNX_REGISTRATIONS(file)
// declares every family's entry points and defines kRegistrations, in the
// file's order. A family's one line in the file is all a build needs of it.
#pragma once

#include "families/template/family.h"
#include "host/library.h"

#define VNX_FAMILY_DECLARATION(Prefix) TMPL_DECLARE_ENTRY_POINTS(Prefix);
#define VNX_FAMILY_REGISTRATION(Prefix) Prefix##_Register,
