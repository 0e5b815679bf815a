/*
 * Turns a board's list of driver calls into calls through the installed protocols, and into text
 * for reports. One table names the protocol and arguments of each kind; the text is built from it,
 * while the calls pass the arguments straight from the DriverCall. Calls run in list order against
 * one shared BootResult, so a call that stops the run also decides what becomes of those after it.
 */
#include "board/calls.h"

#include <fmt/format.h>

#include "kiv/guids.h"
#include "kiv/init_protocol.h"
#include "kiv/mmio_base.h"

namespace sim {
namespace {

// clang-format off
const std::vector<CallForm> kForms = {
    {DriverCall::Kind::UsbPortDisable, "UsbPortDisable", "KivInitProtocol",
     {"socket", "first_map", "second_map"}},
    {DriverCall::Kind::UsbOverCurrentMap, "UsbOverCurrentMap", "KivInitProtocol",
     {"socket", "port", "pin"}},
    {DriverCall::Kind::GetMmioBase, "GetMmioBase", "KivMmioBaseProtocol", {"block"}},
};
// clang-format on

uint64_t Argument(const DriverCall& c, std::string_view name) {
    // The names must match those in kForms. A name not tested here yields block, so a new argument
    // needs a line of its own.
    if (name == "socket") return c.socket;
    if (name == "first_map") return c.first_map;
    if (name == "second_map") return c.second_map;
    if (name == "port") return c.port;
    if (name == "pin") return c.pin;
    return c.block;
}

}  // namespace

std::span<const CallForm> CallForms() {
    return kForms;
}

const CallForm& FormOf(DriverCall::Kind kind) {
    for (const CallForm& f : kForms) {
        if (f.kind == kind) return f;
    }
    // Reached only for a kind without a row in kForms; the first row then stands in.
    return kForms.front();
}

std::string CallText(const DriverCall& call) {
    const CallForm& form = FormOf(call.kind);
    std::string args;
    for (const char* a : form.arguments) {
        const uint64_t v = Argument(call, a);
        // Bit maps print in hexadecimal, chosen by the ending of the name: a first_map of 15 gives
        // "first_map 0xf", a port of 15 gives "port 15".
        args += fmt::format(
            "{}{} {}", args.empty() ? "" : ", ", a,
            std::string_view(a).ends_with("map") ? fmt::format("{:#x}", v) : fmt::format("{}", v));
    }
    return fmt::format("{} ({})", form.name, args);
}

std::vector<CallResult> MakeCalls(SimPlatform& sim, const std::vector<DriverCall>& calls,
                                  BootResult& result) {
    namespace efi = kiv::efi;
    std::vector<CallResult> out;
    for (size_t i = 0; i < calls.size(); ++i) {
        CallResult r;
        r.call = calls[i];
        r.context = fmt::format("call/{}", i + 1);
        const CallForm& form = FormOf(r.call.kind);
        const bool usb = r.call.kind != DriverCall::Kind::GetMmioBase;
        void* interface =
            sim.firmware.Locate(usb ? efi::kKivInitProtocolGuid : efi::kKivMmioBaseProtocolGuid);
        // An ended run is reported ahead of a missing protocol. Either way the loop goes on, so
        // the list returned has one result per call.
        if (result.outcome.kind != OutcomeKind::Returned) {
            r.why = fmt::format("the run had ended ({}); no driver calls after that",
                                result.outcome.reason);
        } else if (interface == nullptr) {
            r.why = fmt::format("{} is not installed", form.protocol);
        }
        if (!r.why.empty()) {
            out.push_back(r);
            continue;
        }
        // Put back after a call that returns, so that result.stage names a call only when that
        // call ended the run.
        const std::string stage = result.stage;
        r.made = RunStage(sim, result, r.context, [&] {
            if (r.call.kind == DriverCall::Kind::GetMmioBase) {
                auto* mmio = static_cast<kiv::KivMmioBaseProtocol*>(interface);
                uint64_t base = 0;
                r.status = mmio->getMmioBase(mmio, r.call.block, &base);
                // Set whatever the status is; a call that stores no base leaves 0 here, so the two
                // must be read together.
                r.base = base;
            } else {
                auto* init = static_cast<kiv::KivInitProtocol*>(interface);
                r.status =
                    r.call.kind == DriverCall::Kind::UsbPortDisable
                        ? init->usbPortDisable(init, r.call.socket, r.call.first_map,
                                               r.call.second_map)
                        : init->usbOverCurrentMap(init, r.call.socket, r.call.port, r.call.pin);
            }
        });
        if (r.made) {
            result.stage = stage;
        } else {
            r.why = "the call ended the run: " + result.outcome.reason;
        }
        out.push_back(r);
    }
    return out;
}

}  // namespace sim
