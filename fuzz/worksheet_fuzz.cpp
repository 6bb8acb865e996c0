// Fuzz target: the worksheet loader over a build's own families (the build is
// the library this target links). The input is a worksheet text. What loads
// into the families' records saves to a text that loads again into the same
// records: saving them gives the same text.
#include "fuzz/fuzz_check.h"
#include "host/hostlookup.h"
#include "host/library.h"
#include "vnxhost/host.h"
#include "vnxhost/worksheet.h"

#include <cstdint>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

namespace ws = vnxhost::worksheet;

// The text the loaded modules save to; the modules are deleted again.
bool LoadAndSave(std::string_view text, std::string& saved) {
    ws::Worksheet sheet;
    std::vector<vnxhost::ModuleInstance*> modules;
    std::string error;
    const bool loaded = ws::Parse(text, sheet, &error) && ws::Instantiate(sheet, modules, &error);
    ws::Worksheet out;
    for (vnxhost::ModuleInstance* m : modules)
        out.modules.push_back(ws::EntryOf(*m));
    for (vnxhost::ModuleInstance* m : modules)
        vnxhost::DeleteModule(m);
    saved = ws::Format(out);
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        char folder[] = "/tmp/vnxfuzz.XXXXXX";
        FUZZ_CHECK(mkdtemp(folder));
        vnxhost::SetHostFolder(folder);
        vnxhost::Reset();
        FUZZ_CHECK(HostLookup(vnxhost::MainWindow()) == 1);
        Brand = BRAND_QARL;
        vnxhost::AddLinkedPlugin(std::string("QarLink_") + ThisBuild().name + ".so", [] {
            for (const RegisterFn registration : ThisBuild().registrations)
                if (registration)
                    registration();
        });
        return true;
    }();
    (void)ready;
    std::string first, second;
    if (!LoadAndSave({reinterpret_cast<const char*>(data), size}, first))
        return 0;
    FUZZ_CHECK(LoadAndSave(first, second));
    FUZZ_CHECK(first == second);
    return 0;
}
