/*
 * Sets the module-wide input type at start. It reads the configuration with "$AA2" and returns 1
 * when the reply's type byte already equals the wanted code. Otherwise it rewrites the type with a
 * long reply wait. It returns 0 when either command fails.
 */
#include "families/analog/input_type.h"

#include "families/template/services.h"

#include <cstring>

namespace analog {

namespace {
// The programming write waits this long for its reply, while the read before it waits 0.
constexpr int kProgrammingWaitMs = 7000;
} // namespace

int ConfigureInputType(const tmpl::StartContext& start, int typeCode) {
    tmpl::StandardView s = tmpl::View(start.family, start.module);
    const int address = s.Module_Address();
    char buffer[40];
    tmpl::FormatCommand(buffer, "$%02X2", address);
    if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0))
        return 0;
    // "!AATTCCFF": the type code stands after the address.
    if (tmpl::ReplyByteAt(buffer, 3) == typeCode)
        return 1;
    tmpl::FormatCommand(buffer, "%%%02X%02X%02X%02X%02X", address, address, typeCode,
                        s.Port.Baud_Rate + kBaudCodeOffset, start.checksum ? kChecksumFormat : 0);
    return tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum,
                                kProgrammingWaitMs);
}

} // namespace analog
