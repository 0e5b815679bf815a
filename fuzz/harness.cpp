#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kiv/data_block.h"
#include "kiv/guids.h"
#include "kiv/init_protocol.h"

namespace kivfuzz {
namespace {

[[noreturn]] void Finding(const char* what, const sim::BootResult& r) {
    std::fprintf(stderr, "kiv fuzz finding: %s (outcome %s, code %#x, reason: %s)\n", what,
                 std::string(sim::OutcomeKindName(r.outcome.kind)).c_str(), r.outcome.code,
                 r.outcome.reason.c_str());
    std::abort();
}

// The flash sector of the settings block the ROM task will find, or -1.
int64_t SettingsSector(const sim::SpiFlash& flash) {
    // Shifts a one in from the top: 0xFF00, 0xFF80, 0xFFC0, 0xFFE0, 0xFFF0, then 0xFFF8 ends the
    // loop. The first address with the mark wins.
    for (uint32_t high = 0xFF00; high != 0xFFF8; high = (high >> 1) | 0x8000) {
        const uint32_t address = (high << 16) + 0x20000;
        // Wraps the address into the part, which relies on a power-of-two size: 0xFFF20000 is
        // offset 0xF20000 in 16 MB and 0x20000 in 1 MB.
        const uint32_t offset = (address - 0xFF000000u) & (flash.Size() - 1);
        if (flash.ByteAt(offset) == 0xAA && flash.ByteAt(offset + 1) == 0x55 &&
            flash.ByteAt(offset + 2) == 0xAA && flash.ByteAt(offset + 3) == 0x55) {
            return offset & ~0xFFFu;
        }
    }
    return -1;
}

}  // namespace

// May return fewer bytes than the count drawn when the input runs short, so callers go by the size
// of the result.
std::vector<uint8_t> Bytes(FuzzedDataProvider& in, size_t max) {
    return in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, max));
}

void BootAndCheck(sim::Board board, const Expect& expect) {
    sim::BoardPlatform p(std::move(board));  // the trace off: nothing reads it
    const int64_t sector = SettingsSector(p.sim->platform.flash);
    const sim::BootResult r = p.Boot();

    const bool returned = r.outcome.kind == sim::OutcomeKind::Returned;
    const bool reset = r.outcome.kind == sim::OutcomeKind::Reset;
    // A reset passes only if the caller expected one.
    if (!returned && !(reset && expect.reset_allowed)) Finding("the boot did not return", r);
    if (!p.sim->machine.Strays().empty()) {
        const auto& e = p.sim->machine.Strays().front();
        std::fprintf(stderr, "stray %s at %#llx\n",
                     std::string(sim::AccessKindName(e.kind)).c_str(),
                     static_cast<unsigned long long>(e.address));
        Finding("a stray access", r);
    }
    if (p.sim->machine.ViolationCount() != 0) {
        const sim::Violation& v = p.sim->machine.Violations().front();
        std::fprintf(stderr, "rule %s in %s at %#llx value %#llx\n",
                     std::string(sim::RuleName(v.rule)).c_str(),
                     p.sim->machine.ContextNames()[v.context].c_str(),
                     static_cast<unsigned long long>(v.address),
                     static_cast<unsigned long long>(v.value));
        Finding("a broken hardware ordering rule", r);
    }
    if (p.sim->machine.NowNs() > 60ull * 1000000000ull) Finding("more than 60 s simulated", r);

    // The data block is where start-up allocated it.
    for (const auto& i : p.sim->firmware.InstallationsOn(p.sim->image_handle)) {
        if (!kiv::efi::GuidEqual(i.protocol, kiv::efi::kKivInitProtocolGuid)) continue;
        const auto* init = static_cast<const kiv::KivInitProtocol*>(i.interface);
        const sim::PoolAllocation* a = p.sim->firmware.AllocationAt(init->dataBlock);
        // The block must still be the start of a live allocation of the full size.
        if (a == nullptr || a->size != kiv::kKivDataBlockSize) Finding("the data block moved", r);
        if (init->resetData != init->dataBlock->ResetDataCopy) Finding("slot 4 changed", r);
    }
    for (const auto& op : p.sim->platform.flash.Operations()) {
        if (op.kind != sim::FlashOperation::Erase && op.kind != sim::FlashOperation::Program) {
            continue;
        }
        // Without a settings block, any erase or program is a finding. The sign is tested first,
        // because -1 cast to unsigned would be a huge address.
        if (sector < 0 || op.address < static_cast<uint64_t>(sector) ||
            op.address + op.length > static_cast<uint64_t>(sector) + 0x1000) {
            Finding("an erase or program outside the settings sector", r);
        }
    }
}

}  // namespace kivfuzz
