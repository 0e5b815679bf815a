/*
 * Builds a simulated platform from a board description, checks that it can be built, and boots it.
 * A bare platform is made and saved first and the board's values are laid over it, so going back
 * to power-on means restoring the saved copy and laying them on again. Register values pass
 * through one routine for both the trial build on a scratch machine and the real one, so the two
 * apply the same checks. Booting runs on whatever state the platform is in, so a repeated boot
 * needs a Reset before it.
 */
#include "board/board.h"

#include <fmt/format.h>

#include <cstring>

#include "board/board_json.h"
#include "board/driver_tokens.h"

#include "firmware/hob_list.h"
#include "kiv/data_block.h"
#include "kiv/guids.h"
#include "kiv/token_table.h"

namespace sim {

std::optional<TokenType> DriverTokenRead(uint64_t token) {
    if (const DriverToken* t = FindDriverToken(token)) return t->type;
    return std::nullopt;
}

TokenType DriverTokenType(uint64_t token) {
    return DriverTokenRead(token).value_or(TokenType::U64);
}

// ParseBoard cannot be used here: it starts from DefaultBoard() and would enter this static's
// initialisation again while it runs.
Board DefaultBoard() {
    // Read once per process; every caller gets its own copy.
    // The file holds every value of the platform: it is laid over an
    // empty board, not over anything the driver's tables imply.
    static const Board board =
        ParseBoardOver(Board{}, std::string(DefaultBoardText()), "boards/default.json");
    return board;
}

namespace {

struct PowerOnWriter {
    Machine& m;
    Platform& p;

    [[noreturn]] static void Refuse(const char* space, uint64_t address, std::string message) {
        throw PowerOnError{space, address, std::move(message)};
    }

    // Runs one write; a device that ends the run (a reset port) refuses it.
    template <typename F>
    static void Guarded(const char* space, uint64_t address, F&& write) {
        try {
            write();
        } catch (const RunStopped& stopped) {
            Refuse(space, address, "writing it ends the run: " + stopped.outcome.reason);
        }
    }

    void Memory(const char* space, uint64_t address, unsigned size, uint64_t value) {
        const std::string region = m.RegionName(address);
        if (region.empty()) Refuse(space, address, "no device or RAM answers at this address");
        // The first half catches an address that wraps: 0xFFFFFFFFFFFFFFFE with 4 bytes ends at 1,
        // below its start. The second compares the names at the first and last byte, so a value
        // may not straddle two regions.
        if (address + size - 1 < address || m.RegionName(address + size - 1) != region)
            Refuse(space, address, fmt::format("runs past the end of {}", region));
        if (address >= RomWindow::kBase)
            Refuse(space, address, "the ROM takes no writes; give its bytes as flash.image");
        Guarded(space, address, [&] { m.Poke(address, size, value); });
    }

    void Port(const char* space, uint64_t port, unsigned size, uint64_t value) {
        const std::string device = m.PortName(static_cast<uint16_t>(port));
        if (device.empty()) Refuse(space, port, "no device claims this port");
        // Computed in 64 bits, so a port cut to 16 bits for the look-up above is still refused
        // here. Four bytes at 0xFFFE would end at 0x10001.
        if (port + size - 1 > 0xFFFF ||
            m.PortName(static_cast<uint16_t>(port + size - 1)) != device)
            Refuse(space, port, fmt::format("runs past the ports of {}", device));
        Guarded(space, port, [&] { m.PokePort(static_cast<uint16_t>(port), size, value); });
    }

    void Pci(const char* space, uint64_t address, unsigned size, uint64_t value) {
        const uint32_t a = static_cast<uint32_t>(address);
        // 0x00A3006C is bus 0, device 0x14, function 3, register 0x6C.
        const uint32_t bus = a >> 24, dev = (a >> 19) & 0x1F, fn = (a >> 16) & 7, reg = a & 0xFFF;
        if ((a & 0xF000) != 0)
            Refuse(space, address, "bits 15..12 are no part of bus, device, function and register");
        // One bus takes 1 MB (32 devices of 8 functions of 4096 bytes), so the shift turns the
        // window's size into a number of buses.
        if (bus >= PciSpace::kWindowSize >> 20)
            Refuse(space, address,
                   fmt::format("bus {} lies beyond the PCI configuration window (64 buses)", bus));
        if (reg + size > 0x1000)
            Refuse(space, address, "runs past the function's 4096 bytes of configuration space");
        p.pci.AddFunction(bus, dev, fn);
        p.pci.ConfigWrite(bus, dev, fn, reg, size, value);
    }
};

}  // namespace

// Values go in by space in the order below and by rising address within a space, not in the order
// a board file gives them. Where a mem8 and a mem32 value cover the same RAM, the mem32 one is
// written last and stays. The first refused value throws, with the earlier ones already written.
void ApplyPowerOnValues(Machine& m, Platform& p, const RegisterInit& r) {
    PowerOnWriter w{m, p};
    for (const auto& [a, v] : r.mem8)
        w.Memory("mem8", a, 1, v);
    for (const auto& [a, v] : r.mem16)
        w.Memory("mem16", a, 2, v);
    for (const auto& [a, v] : r.mem32)
        w.Memory("mem32", a, 4, v);
    for (const auto& [a, v] : r.io8)
        w.Port("io8", a, 1, v);
    for (const auto& [a, v] : r.io32)
        w.Port("io32", a, 4, v);
    for (const auto& [a, v] : r.pci8)
        w.Pci("pci8", a, 1, v);
    for (const auto& [a, v] : r.pci32)
        w.Pci("pci32", a, 4, v);
    for (const auto& [key, v] : r.smn) {
        if (!p.pci.HasHostBridge(key.first)) {
            throw PowerOnError{
                "smn", key.second,
                fmt::format("bus {} has no host bridge, so no SMN space answers on it; give the "
                            "die on it in cpu.dies",
                            key.first),
                fmt::format("smn.{}:0x{:X}", key.first, key.second)};
        }
        p.pci.SetSmn(key.first, key.second, v);
    }
    for (const auto& [a, v] : r.bridge) {
        // Bridge, PM and IRQ values go straight to the device objects, past the address checks
        // above. The casts drop high bits, so the ranges must be held where the maps are filled.
        p.bridge.SetRegister(InternalBridge::Space::Direct, static_cast<uint32_t>(a),
                             static_cast<uint32_t>(v));
    }
    for (const auto& [a, v] : r.pm)
        p.pm_index.SetRegister(static_cast<uint8_t>(a), static_cast<uint8_t>(v));
    for (const auto& [a, v] : r.irq)
        p.irq_route.SetRegister(static_cast<uint8_t>(a), static_cast<uint8_t>(v));
}

std::optional<PlatformProblem> CheckPlatform(const Board& board) {
    try {
        // The PM timer's ports must be free: a platform without the timer
        // shows which devices claim them.
        const uint16_t timer = board.platform.pm_timer_port;
        if (timer != 0) {
            PlatformConfig without = board.platform;
            without.pm_timer_port = 0;
            Machine m;
            Platform p(m, without);
            // The counter is 32 bits wide so that the loop can end: for a timer at 0xFFFE the end
            // is 0x10002, which a 16-bit counter would never reach.
            for (uint32_t port = timer; port < uint32_t{timer} + 4; ++port) {
                const std::string device = m.PortName(static_cast<uint16_t>(port));
                if (!device.empty()) {
                    return PlatformProblem{
                        "pm_timer.port",
                        fmt::format("port {:#x} belongs to {}; the timer needs four free ports",
                                    port, device)};
                }
            }
        }
        Machine m;
        Platform p(m, board.platform);
        const Machine::Inspection setting_up(m);
        // PowerOnError has no base class, so the outer handlers for std::exception and RunStopped
        // would let it through. It is caught here, where its key can also be put together.
        try {
            ApplyPowerOnValues(m, p, board.registers);
        } catch (const PowerOnError& e) {
            return PlatformProblem{e.key.empty()
                                       ? fmt::format("registers.{}.0x{:X}", e.space, e.address)
                                       : "registers." + e.key,
                                   e.message};
        }
    } catch (const std::exception& e) {
        return PlatformProblem{"(board)",
                               fmt::format("the platform cannot be built: {}", e.what())};
    } catch (const RunStopped& stopped) {
        return PlatformProblem{"(board)",
                               "setting up the platform ends the run: " + stopped.outcome.reason};
    }
    return std::nullopt;
}

BoardPlatform::BoardPlatform(Board board_in, PlatformOptions options_in)
    : board(std::move(board_in)), options(std::move(options_in)) {
    Build();
}

void BoardPlatform::Reset() {
    // The hook was made on this platform's firmware, so it goes before that firmware is restored
    // or destroyed.
    hook.reset();
    calls.clear();
    if (sim != nullptr && bare_ != nullptr && BuiltAsBoardDescribes()) {
        sim->Restore(*bare_);
        ApplyBoard();
        return;
    }
    sim.reset();
    Build();
}

// Compares what SimPlatform was constructed from. Tokens, HOBs, registers and the like may change
// without a new build, since ApplyBoard lays them on afresh.
bool BoardPlatform::BuiltAsBoardDescribes() const {
    // A trace sink is attached to the machine when it is built: a platform
    // with one is built again, so that a sink changed since is the one used.
    return board.platform == bare_config_ && board.system_table_revision == bare_revision_ &&
           options.trace == bare_trace_ && options.sink_kinds == bare_sink_kinds_ && !options.sink;
}

void BoardPlatform::Build() {
    // Dropped first, so that a build that throws leaves no copy of an earlier platform and the
    // next Reset builds again.
    bare_.reset();
    sim = std::make_unique<SimPlatform>(board.system_table_revision, board.platform, options);
    // Saved before ApplyBoard: the copy must hold none of the board's values, or a token since
    // removed from the board would come back with each Reset.
    bare_ = sim->Save();
    bare_config_ = board.platform;
    bare_revision_ = board.system_table_revision;
    bare_trace_ = options.trace;
    bare_sink_kinds_ = options.sink_kinds;
    ApplyBoard();
}

void BoardPlatform::ApplyBoard() {
    SimPlatform& s = *sim;
    for (const auto& [msr, value] : board.msr)
        s.machine.SetMsr(msr, value);

    // Tokens.
    for (const auto& [number, t] : board.tokens) {
        if (t.type == TokenType::Pointer) {
            s.pcd.SetBuffer(number, t.bytes);
        } else {
            s.pcd.Set(number, t.type, t.value);
        }
    }
    if (board.setup) {
        // Bytes not named get the fill value. With a size of 439 the last offset used is 438; a
        // higher one, such as one inherited from the board below, is skipped.
        std::vector<uint8_t> bytes(board.setup->size, board.setup->fill);
        for (const auto& [offset, value] : board.setup->bytes) {
            if (offset < bytes.size()) bytes[offset] = value;
        }
        s.firmware.SetVariable(u"Setup", kiv::efi::kSetupVariableGuid, 7, bytes);
    }

    // HOBs.
    HobListBuilder hobs;
    for (const GuidHob& h : board.extra_hobs)
        hobs.AddGuidHob(h.guid, h.data);
    if (board.reset_data) {
        std::vector<uint8_t> data(board.reset_data->data_size, board.reset_data->fill);
        for (const auto& [n, value] : board.reset_data->bytes) {
            // Offsets count from the start of the HOB, whose header and GUID take 24 bytes: 24
            // lands in data[0] and, with 373 data bytes, 396 in data[372]. Offsets outside that
            // are skipped.
            if (n >= 24 && n - 24 < data.size()) data[n - 24] = value;
        }
        hobs.AddGuidHob(board.reset_data->guid.value_or(kiv::efi::kKivResetDataHobGuid), data);
    }
    if (board.mmio_base) {
        std::vector<uint8_t> data(64);
        std::memcpy(data.data(), board.mmio_base->data(), 64);
        hobs.AddGuidHob(kiv::efi::kKivMmioBaseHobGuid, data);
    }
    for (const HeapRecord& h : board.heap) {
        std::vector<uint8_t> data =
            HeapHandOverData(h.handle, h.kind, h.import, h.contents, h.signature);
        // Overwrites only the size field, at offset 8 of the record. The data keeps its real
        // length, so a record can claim more or less than it carries.
        if (h.size) std::memcpy(&data[8], &*h.size, 4);
        hobs.AddGuidHob(h.guid.value_or(kiv::efi::kHeapHandOverHobGuid), data);
    }
    hobs.Install(s.firmware);

    {
        // Power-on values are the platform's, not accesses of the driver's.
        const Machine::Inspection setting_up(s.machine);
        ApplyPowerOnValues(s.machine, s.platform, board.registers);
    }

    // Protocols and faults.
    if (!board.protocols.pcd) s.pcd.Uninstall();
    if (!board.protocols.s3_save_state) s.s3.Uninstall();
    if (!board.protocols.debug_print) s.debug_print.Uninstall();
    if (board.protocols.platform_hook) {
        const auto patch = board.protocols.platform_hook_patch;
        hook = std::make_unique<PlatformHook>(s.firmware, [patch](const PlatformHook::Call& call) {
            auto* bytes = static_cast<uint8_t*>(call.data);
            for (const auto& [offset, value] : patch) {
                if (bytes != nullptr && offset < kiv::kKivDataBlockSize) bytes[offset] = value;
            }
            return kiv::efi::kSuccess;
        });
        hook->Install();
    }
    // The faults are armed last, so that none of the firmware calls made above for the set-up runs
    // with one in place.
    if (board.faults.fail_allocation) s.firmware.FailAllocation(*board.faults.fail_allocation);
    if (board.faults.fail_install) {
        s.firmware.FailInstall(*board.faults.fail_install, kiv::efi::kOutOfResources);
    }
}

BootResult BoardPlatform::Boot() {
    BootResult result = sim::Boot(*sim, board.events);
    calls = MakeCalls(*sim, board.calls, result);
    return result;
}

}  // namespace sim
