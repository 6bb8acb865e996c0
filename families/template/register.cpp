// Registration of a family's module type under the current Brand.
#include "bus/scan.h"
#include "families/template/family.h"
#include "host/hostapi.h"
#include "platform/resources.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>

namespace tmpl {

namespace {

// The texts a registration hands the host: static for the library's life.
struct RegistrationTexts {
    // Each field is one character longer than the length LoadString or snprintf is given, which
    // leaves room for the terminator.
    char defaultName[14];
    char description[42];
    char helpFile[20];
};

// There is one text record per family address, created on first use. std::map does not move its
// nodes, so the pointers handed to the host stay valid as other families register.
RegistrationTexts& TextsOf(const FamilyDesc& family) {
    static std::map<const FamilyDesc*, RegistrationTexts> texts;
    return texts[&family];
}

} // namespace

// Returns the first row for the current Brand, or null when the family has none; Register then
// declines.
const BrandRow* CurrentBrandRow(const FamilyDesc& family) {
    for (const BrandRow& row : family.brands)
        if (row.brand == Brand)
            return &row;
    return nullptr;
}

// A Brand row's limit counts whenever it is 0 or more. Otherwise the family's own limit applies if
// it is positive, else its channel count.
int ChannelLimit(const FamilyDesc& family) {
    const BrandRow* row = CurrentBrandRow(family);
    if (row && row->channelLimit >= 0)
        return row->channelLimit;
    return family.channelLimit > 0 ? family.channelLimit : family.channels;
}

int BarButtons(const FamilyDesc& family) {
    return family.barButtons > 0 ? family.barButtons : family.channels;
}

ChannelBar ChannelBarRule(const FamilyDesc& family) {
    return ByBrand(family, &BrandRow::channelBar, family.channelBar);
}

StateRequestFn StateRequest(const FamilyDesc& family) {
    return ByBrand(family, &BrandRow::stateRequest, family.stateRequest);
}

// A width of 8 gives 0xFF. A width of 32 or more gives all ones, which avoids a shift by 32.
uint32_t StateLines(const FamilyDesc& family) {
    const int bits = ByBrand(family, &BrandRow::stateBits, family.stateBits);
    return bits >= 32 ? ~0u : (1u << bits) - 1;
}

// An output family with one request per module has no more channels than state lines: 8 channels
// with 4 state bits give 4.
int ModuleChannels(const FamilyDesc& family) {
    if (family.kind != FamilyKind::Output || family.requests != Requests::OnePerModule)
        return family.channels;
    return std::min(family.channels, std::popcount(StateLines(family)));
}

// The larger of the limit and the module's channels, kept within 0..kMaxChannels.
int StoredChannels(const FamilyDesc& family) {
    return std::clamp(std::max(ChannelLimit(family), ModuleChannels(family)), 0, kMaxChannels);
}

// The family's own request, or ScanAddReadAi when it names none, is the fallback ByBrand gets.
ChannelRequestFn ChannelRequest(const FamilyDesc& family) {
    return ByBrand(family, &BrandRow::channelRequest,
                   family.channelRequest ? family.channelRequest : ScanAddReadAi);
}

bool ChannelInCommand(const FamilyDesc& family) {
    return ByBrand(family, &BrandRow::channelInCommand, family.channelInCommand);
}

int TestModel(const FamilyDesc& family) {
    return ByBrand(family, &BrandRow::testModel, family.modelNumber);
}

int WatchdogBits(const FamilyDesc& family) {
    return ByBrand(family, &BrandRow::watchdogBits, family.watchdogBits);
}

// A scan tag of 0 falls back to the model number.
int ScanTag(const FamilyDesc& family) {
    return family.scanTag != 0 ? family.scanTag : family.modelNumber;
}

// One record serves every run-time view the family's settings select, so it must be as large as
// the largest of them.
int RequiredRuntimeSize(const FamilyDesc& family) {
    std::size_t size = sizeof(BasicRuntime);
    if (family.clock == Clock::SinceStart)
        size = std::max(size, sizeof(TimedRuntime));
    if (family.dueTimes == DueTimes::PerChannel)
        size = std::max(size, sizeof(ChannelDueRuntime));
    if (family.layout.addressCount > 1)
        size = std::max(size, sizeof(ChannelChecksumRuntime));
    if (family.writePolicy == WritePolicy::OnChange && family.requests == Requests::OnePerModule)
        size = std::max(size, sizeof(ChangeRuntime));
    return static_cast<int>(size);
}

// Only change-writing output families with a request per channel need the frame's per-channel
// record.
int RequiredChannelRuntimeSize(const FamilyDesc& family) {
    if (family.kind == FamilyKind::Output && family.requests == Requests::OnePerChannel &&
        family.writePolicy == WritePolicy::OnChange)
        return kChangeChannelRuntimeSize;
    return 0; // the family's own choice
}

// Returns 0 without registering when no row names the current Brand or a record size is too small;
// otherwise it returns the host's result.
int Register(const FamilyDesc& family, ModuleProcFn moduleProc, ProcessModuleFn processModule) {
    const BrandRow* row = CurrentBrandRow(family);
    if (!row)
        return 0;
    // The frame's own run-time fields must fit the record the host allocates.
    if (family.runtimeSize < RequiredRuntimeSize(family) ||
        family.channelRuntimeSize < RequiredChannelRuntimeSize(family)) {
        HOST_INTERNAL_ERROR("Run-time record too small for the family");
        return 0;
    }
    RegistrationTexts& texts = TextsOf(family);
    LoadString(LibraryInstance, family.nameId, texts.defaultName, 13);
    if (row->fixedName)
        std::snprintf(texts.defaultName, 13, "%s", row->fixedName);
    LoadString(LibraryInstance, row->descriptionId, texts.description, 41);
    GetHelpFileName(texts.helpFile, sizeof texts.helpFile);
    // The terminator is forced in case the help file name filled the buffer.
    texts.helpFile[sizeof texts.helpFile - 1] = '\0';

    ModuleClassDef def{};
    def.instance = LibraryInstance;
    def.className = row->className;
    def.settingsSize = static_cast<int32_t>(family.layout.size);
    def.runtimeSize = family.runtimeSize;
    def.channelRuntimeSize = family.channelRuntimeSize;
    def.menuCommand = family.menuCommand;
    def.defaultName = texts.defaultName;
    def.description = texts.description;
    // A registration help id of 0 falls back to the family's help id.
    def.helpContext = family.registrationHelpId != 0 ? family.registrationHelpId : family.helpId;
    def.helpFile = texts.helpFile;
    def.iconBitmap = LoadBitmap(LibraryInstance, family.iconBitmap);
    def.inputBitmap = LoadBitmap(LibraryInstance, row->inputBitmap);
    def.moduleProc = moduleProc;
    def.processModule = processModule;
    return Host.RegisterModuleClass(&def);
}

} // namespace tmpl
