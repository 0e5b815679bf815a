#include "report.h"

#include <fmt/format.h>

#include <map>

namespace kivsim {
namespace {

std::string StatusText(uint64_t status) {
    static const std::map<uint64_t, const char*> kNames = {
        {0, "EFI_SUCCESS"},
        {kiv::efi::kInvalidParameter, "EFI_INVALID_PARAMETER"},
        {kiv::efi::kUnsupported, "EFI_UNSUPPORTED"},
        {kiv::efi::kNotReady, "EFI_NOT_READY"},
        {kiv::efi::kOutOfResources, "EFI_OUT_OF_RESOURCES"},
        {kiv::efi::kNotFound, "EFI_NOT_FOUND"},
        {kiv::efi::kBufferTooSmall, "EFI_BUFFER_TOO_SMALL"},
        {kiv::efi::kDeviceError, "EFI_DEVICE_ERROR"},
    };
    auto it = kNames.find(status);
    return it != kNames.end() ? fmt::format("{} ({:#x})", it->second, status)
                              : fmt::format("{:#x}", status);
}

std::string PostCodeMeaning(uint32_t value) {
    if ((value & 0xFFFF0000) != 0xB0000000) return "";
    switch (value & 0xFFFF) {
        case 0xAF14:
            return "driver main: start";
        case 0xAF15:
            return "driver main: done";
        case 0xAF06:
            return "environment phase";
        case 0xAF07:
            return "middle phase";
        case 0xAF08:
            return "late phase";
        case 0xAF5F:
            return "miscellaneous task";
        case 0xAF50:
            return "ACPI hardware task";
        case 0xAF53:
            return "ROM interface task";
        case 0xAF52:
            return "LPC bridge";
        case 0xAF55:
            return "SD controller task";
        case 0xAF57:
            return "SATA task";
        case 0xAF49:
            return "10-gigabit Ethernet task";
        case 0xAF56:
            return "eSPI task";
        case 0xAF51:
            return "internal bridge task";
        case 0xAF73:
            return "ROM interface late task";
        case 0xAF77:
            return "SATA late task";
        case 0xAF70:
            return "ACPI hardware late task";
        default:
            return "";
    }
}

}  // namespace

std::string TextReport(const std::string& board_name, sim::SimPlatform& sim,
                       const sim::BootResult& result) {
    std::string out;
    auto line = [&out](const std::string& s) { out += s + "\n"; };
    const sim::Machine& m = sim.machine;

    line(fmt::format("kivsim: board \"{}\"", board_name));
    line("");
    std::string outcome{sim::OutcomeKindName(result.outcome.kind)};
    if (result.outcome.kind == sim::OutcomeKind::Halted) {
        outcome += fmt::format(" (fatal stop {:#010x})", result.outcome.code);
    } else if (result.outcome.kind == sim::OutcomeKind::Reset) {
        outcome += fmt::format(" (port {:#x} <- {:#x})", result.outcome.port, result.outcome.value);
    }
    line(fmt::format("outcome        {}", outcome));
    if (!result.outcome.reason.empty())
        line(fmt::format("               {}", result.outcome.reason));
    line(fmt::format("entry status   {}",
                     result.entry_returned ? StatusText(result.entry_status) : "did not return"));
    line(fmt::format("ended in       {}", result.stage));
    line(fmt::format("simulated time {:.3f} ms, of which {:.3f} ms in timer stalls ({})",
                     m.NowNs() / 1e6, sim.platform.pm_timer.StallNs() / 1e6,
                     sim.platform.pm_timer.Stalls().size()));
    for (const std::string& note : m.Notes())
        line(fmt::format("note           {}", note));

    line("");
    line("post codes (port 0x80)");
    for (const auto& pc : sim.platform.diag.PostCodes()) {
        const std::string meaning = PostCodeMeaning(pc.value);
        line(fmt::format("  {:>12.3f} us  {:#010x}  {:<18} {}", pc.time_ns / 1e3, pc.value,
                         m.ContextNames()[pc.context], meaning));
    }

    line("");
    line("messages (DebugPrintProtocol)");
    for (const auto& msg : sim.debug_print.Messages()) {
        std::string text = msg.text;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        line(fmt::format("  {:>12.3f} us  {:<18} \"{}\"", msg.time_ns / 1e3,
                         m.ContextNames()[msg.context], text));
    }

    line("");
    line("protocols on the image handle");
    for (const auto& i : sim.firmware.InstallationsOn(sim.image_handle)) {
        line(fmt::format("  {:<22} interface {:#x}", sim::GuidName(i.protocol),
                         reinterpret_cast<uintptr_t>(i.interface)));
    }

    line("");
    line("events");
    for (const auto& e : sim.firmware.Events()) {
        std::string trigger = e->group ? "group " + sim::GuidName(*e->group) : "";
        for (const auto& p : e->notify_protocols)
            trigger += "installation of " + sim::GuidName(p);
        if (trigger.empty()) trigger = "signal";
        line(fmt::format("  tpl {:>2}  {:<40} fired {}  {}", e->notify_tpl, trigger, e->fired,
                         e->closed ? "closed" : "armed"));
    }

    size_t io = 0, mem = 0, cpu = 0, services = 0;
    for (const auto& e : m.Trace()) {
        switch (e.kind) {
            case sim::AccessKind::IoRead:
            case sim::AccessKind::IoWrite:
                ++io;
                break;
            case sim::AccessKind::MemRead:
            case sim::AccessKind::MemWrite:
                ++mem;
                break;
            case sim::AccessKind::Service:
                ++services;
                break;
            default:
                ++cpu;
                break;
        }
    }
    line("");
    line(fmt::format("hardware accesses {} (port {}, memory {}, processor {}), stray {}",
                     io + mem + cpu, io, mem, cpu, m.Strays().size()));
    line(fmt::format("firmware service calls {}", services));
    return out;
}

}  // namespace kivsim
