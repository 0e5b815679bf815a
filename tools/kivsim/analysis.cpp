#include "analysis.h"

#include <fmt/format.h>

#include <cstring>
#include <set>

#include "board/data_block_fields.h"
#include "config/data_block.h"
#include "core/init_protocol.h"
#include "core/mmio_base.h"
#include "uefi/guids.h"

namespace kivsim {
namespace {

namespace efi = kiv::efi;

// A pointer token's content is its buffer, shown as plain digit pairs without 0x; the other types
// show their number.
std::string TokenText(const sim::Token& t) {
    if (t.type == sim::TokenType::Pointer) return HexBytes(t.buffer);
    return Hex(t.value);
}

void CollectRegisters(sim::BoardPlatform& bp, Analysis& a) {
    sim::SimPlatform& s = *bp.sim;
    sim::Machine& m = s.machine;
    std::map<uint32_t, uint32_t> smn_index;  // bus -> index
    uint32_t bridge_index = 0, pm_index = 0, irq_index = 0;
    for (const sim::TraceEntry& e : m.Trace()) {
        if (e.kind == sim::AccessKind::MemWrite) {
            const uint64_t addr = e.address;
            if (addr >= sim::PciSpace::kWindowBase &&
                addr < sim::PciSpace::kWindowBase + sim::PciSpace::kWindowSize) {
                const uint64_t off = addr - sim::PciSpace::kWindowBase;
                const uint32_t bus = static_cast<uint32_t>(off >> 20);
                const uint32_t dev = (off >> 15) & 0x1F, fn = (off >> 12) & 7;
                const uint32_t reg = off & 0xFFF;
                if (dev == 0 && fn == 0 && reg >= 0xB8 && reg < 0xBC) {
                    smn_index[bus] = static_cast<uint32_t>(e.value);
                    continue;
                }
                if (dev == 0 && fn == 0 && reg >= 0xBC && reg < 0xC0) {
                    const uint32_t index = smn_index[bus] & ~3u;
                    a.registers["smn"][fmt::format("{}:{}", bus, Hex(index))] =
                        s.platform.pci.Smn(bus, index);
                    continue;
                }
                const uint32_t pci = bus << 24 | dev << 19 | fn << 16 | reg;
                a.registers[fmt::format("pci{}", e.size * 8)][Hex(pci)] =
                    s.platform.pci.ConfigRead(bus, dev, fn, reg, e.size);
                continue;
            }
            if (addr >= sim::RomWindow::kBase) continue;
            a.registers[fmt::format("mem{}", e.size * 8)][Hex(addr)] = m.Peek(addr, e.size);
        } else if (e.kind == sim::AccessKind::IoWrite) {
            const uint32_t port = static_cast<uint32_t>(e.address);
            const uint32_t v = static_cast<uint32_t>(e.value);
            switch (port) {
                case 0x80:
                case 0xE0:
                    break;
                case 0xCD8:
                    bridge_index = v;
                    break;
                case 0xCDC: {
                    using Space = sim::InternalBridge::Space;
                    auto& b = s.platform.bridge;
                    if (bridge_index == 0x34) {
                        const uint32_t r = b.Register(Space::Direct, 0x30);
                        a.registers["bridge0"][Hex(r)] = b.Register(Space::Indirect0, r);
                    } else if (bridge_index == 0x4000003C) {
                        const uint32_t r = b.Register(Space::Direct, 0x40000038);
                        a.registers["bridge2"][Hex(r)] = b.Register(Space::Indirect2, r);
                    } else if (bridge_index != 0x30 && bridge_index != 0x40000038) {
                        a.registers["bridge"][Hex(bridge_index)] =
                            b.Register(Space::Direct, bridge_index);
                    }
                    break;
                }
                case 0xCD6:
                    pm_index = v & 0xFF;
                    break;
                case 0xCD7:
                    a.registers["pm"][Hex(pm_index)] =
                        s.platform.pm_index.Register(static_cast<uint8_t>(pm_index));
                    break;
                case 0xC00:
                    irq_index = v & 0xFF;
                    break;
                case 0xC01:
                    a.registers["irq"][Hex(irq_index)] =
                        s.platform.irq_route.Register(static_cast<uint8_t>(irq_index));
                    break;
                default:
                    a.registers[fmt::format("io{}", e.size * 8)][Hex(port)] =
                        m.PeekPort(static_cast<uint16_t>(port), e.size);
                    break;
            }
        }
    }
}

}  // namespace

std::string Hex(uint64_t value) {
    return fmt::format("0x{:X}", value);
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes)
        out += fmt::format("{:02X}", b);
    return out;
}

Analysis Analyze(sim::BoardPlatform& bp, const sim::BootResult& result) {
    sim::SimPlatform& s = *bp.sim;
    Analysis a;
    a.board = bp.board.name;
    switch (result.outcome.kind) {
        case sim::OutcomeKind::Reset:
            a.outcome = "reset";
            break;
        case sim::OutcomeKind::Halted:
        case sim::OutcomeKind::Hung:
            a.outcome = "halted";
            break;
        default:
            a.outcome = "returned";
            break;
    }
    a.reason = result.outcome.reason;
    if (result.entry_returned) a.status = result.entry_status;
    a.stage = result.stage;
    for (const auto& pc : s.platform.diag.PostCodes()) {
        a.post_codes.push_back({pc.time_ns, pc.value, s.machine.ContextNames()[pc.context]});
    }
    for (const auto& msg : s.debug_print.Messages())
        a.messages.push_back(msg.text);
    for (const auto& i : s.firmware.InstallationsOn(s.image_handle)) {
        a.protocols.push_back({sim::GuidText(i.protocol), sim::GuidName(i.protocol)});
        if (efi::GuidEqual(i.protocol, efi::kKivInitProtocolGuid) && i.interface != nullptr) {
            const auto* init = static_cast<const kiv::KivInitProtocol*>(i.interface);
            a.data_block_address = reinterpret_cast<uintptr_t>(init->dataBlock);
            const auto* bytes = reinterpret_cast<const uint8_t*>(init->dataBlock);
            a.data_block.assign(bytes, bytes + kiv::kKivDataBlockSize);
        }
    }
    for (const auto& i : s.firmware.InstallationsOn(s.image_handle)) {
        if (!efi::GuidEqual(i.protocol, efi::kKivMmioBaseProtocolGuid) || i.interface == nullptr) {
            continue;
        }
        auto* mmio = static_cast<kiv::KivMmioBaseProtocol*>(i.interface);
        sim::BootResult ignored;
        sim::RunStage(s, ignored, "readout", [&] {
            for (uint8_t block = 0; block <= kiv::kMmioBlockCount; ++block) {
                uint64_t base = 0;
                const uint64_t status = mmio->getMmioBase(mmio, block, &base);
                a.mmio_base.push_back({block, status, base});
            }
        });
    }
    if (!a.data_block.empty()) {
        const auto* image = reinterpret_cast<const uint8_t*>(&kiv::kKivDataBlockDefault);
        for (const sim::DataBlockField& f : sim::DataBlockFields()) {
            std::vector<uint8_t> bytes(a.data_block.begin() + f.offset,
                                       a.data_block.begin() + f.offset + f.width);
            const bool differs = std::memcmp(bytes.data(), image + f.offset, f.width) != 0;
            a.fields.push_back({f.name, f.offset, f.width, bytes, differs});
        }
    }
    std::set<uint64_t> touched(s.pcd.Reads().begin(), s.pcd.Reads().end());
    for (const auto& [token, value] : s.pcd.Writes())
        touched.insert(token);
    for (uint64_t t : touched) {
        const sim::Token* token = s.pcd.Find(t);
        a.tokens[t] = token ? TokenText(*token) : "0x0";
    }
    a.s3 = s.s3.Entries();
    for (const auto& op : s.platform.flash.Operations()) {
        static const char* kNames[] = {"erase", "program", "status-write", "config-write"};
        a.flash.push_back({kNames[op.kind], op.address, op.length, op.time_ns});
    }
    CollectRegisters(bp, a);
    a.stall_us = static_cast<double>(s.platform.pm_timer.StallNs()) / 1000.0;
    a.sim_time_us = static_cast<double>(s.machine.NowNs()) / 1000.0;
    a.accesses = s.machine.AccessCount();
    a.strays = s.machine.Strays();
    for (const sim::Violation& v : s.machine.Violations()) {
        a.violations.push_back(
            {std::string(sim::RuleName(v.rule)), std::string(sim::RuleText(v.rule)),
             s.machine.ContextNames()[v.context], v.time_ns, v.address, v.value});
    }
    a.violation_count = s.machine.ViolationCount();
    if (result.outcome.kind == sim::OutcomeKind::Reset) {
        a.reset = std::make_pair(result.outcome.port, result.outcome.value);
    }
    if (result.outcome.kind == sim::OutcomeKind::Halted) a.halt = result.outcome.code;
    a.notes = s.machine.Notes();
    return a;
}

std::optional<uint64_t> Peek(sim::BoardPlatform& bp, const std::string& request,
                             std::string* error) {
    sim::SimPlatform& s = *bp.sim;
    // Reading a register after the run is no access of the driver's.
    const sim::Machine::Inspection reading(s.machine);
    const size_t colon = request.find(':');
    if (colon == std::string::npos) {
        *error = "expected SPACE:ADDRESS";
        return std::nullopt;
    }
    const std::string space = request.substr(0, colon);
    std::string rest = request.substr(colon + 1);
    auto number = [&](const std::string& text, uint64_t* out) {
        try {
            size_t used = 0;
            *out = std::stoull(text, &used, 0);
            return used == text.size();
        } catch (const std::exception&) {
            return false;
        }
    };
    uint64_t address = 0;
    if (space == "smn") {
        const size_t second = rest.find(':');
        uint64_t bus = 0;
        if (second == std::string::npos || !number(rest.substr(0, second), &bus) ||
            !number(rest.substr(second + 1), &address) || bus > 63 || address > 0xFFFFFFFF) {
            *error = "expected smn:BUS:ADDRESS";
            return std::nullopt;
        }
        return s.platform.pci.Smn(static_cast<uint32_t>(bus), static_cast<uint32_t>(address));
    }
    if (!number(rest, &address)) {
        *error = "the address is not a number";
        return std::nullopt;
    }
    auto pci = [&](unsigned size) {
        const uint32_t a = static_cast<uint32_t>(address);
        return s.platform.pci.ConfigRead(a >> 24, (a >> 19) & 0x1F, (a >> 16) & 7, a & 0xFFF, size);
    };
    if (space == "mem8") return s.machine.Peek(address, 1);
    if (space == "mem16") return s.machine.Peek(address, 2);
    if (space == "mem32") return s.machine.Peek(address, 4);
    if (space == "io8" && address <= 0xFFFF)
        return s.machine.PeekPort(static_cast<uint16_t>(address), 1);
    if (space == "io32" && address <= 0xFFFF)
        return s.machine.PeekPort(static_cast<uint16_t>(address), 4);
    if (space == "pci8") return pci(1);
    if (space == "pci32") return pci(4);
    if (space == "bridge") {
        return s.platform.bridge.Register(sim::InternalBridge::Space::Direct,
                                          static_cast<uint32_t>(address));
    }
    if (space == "pm" && address <= 0xFF)
        return s.platform.pm_index.Register(static_cast<uint8_t>(address));
    if (space == "irq" && address <= 0xFF)
        return s.platform.irq_route.Register(static_cast<uint8_t>(address));
    if (space == "flash8" && address < s.platform.flash.Size()) {
        return s.platform.flash.ByteAt(static_cast<uint32_t>(address));
    }
    if (space == "token") {
        const sim::Token* t = s.pcd.Find(address);
        return t ? t->value : 0;
    }
    *error =
        "unknown space or address out of range (spaces: mem8 mem16 mem32 io8 io32 pci8 pci32 "
        "smn bridge pm irq flash8 token)";
    return std::nullopt;
}

}  // namespace kivsim
