// The calls other drivers make through the driver's protocols once the boot
// is over: UsbPortDisable and UsbOverCurrentMap through KivInitProtocol,
// GetMmioBase through KivMmioBaseProtocol. A board lists them in order; the
// platform makes them after the boot's events, each as a stage of its own
// (context "call/N"), so what each one writes can be told apart.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "firmware/boot.h"

namespace sim {

struct DriverCall {
    enum class Kind : uint8_t { UsbPortDisable, UsbOverCurrentMap, GetMmioBase };
    Kind kind = Kind::GetMmioBase;
    uint8_t socket = 0;
    uint32_t first_map = 0;
    uint32_t second_map = 0;
    uint8_t port = 0;
    uint8_t pin = 0;
    uint8_t block = 0;
};

// A call's name and the names of its arguments, in the interface's order.
struct CallForm {
    DriverCall::Kind kind;
    const char* name;
    const char* protocol;
    std::vector<const char*> arguments;
};
std::span<const CallForm> CallForms();
const CallForm& FormOf(DriverCall::Kind kind);
// "UsbPortDisable (socket 0, first_map 0x0, second_map 0xF)".
std::string CallText(const DriverCall& call);

struct CallResult {
    DriverCall call;
    std::string context;  // "call/1": the stage its accesses carry
    bool made = false;    // false: the run had ended, or the protocol is not there
    std::string why;      // when not made
    uint64_t status = 0;
    std::optional<uint64_t> base;  // GetMmioBase: the base it returned
};

// Makes the calls in order on a platform whose boot has run; the run's
// outcome decides whether they can be made (not after a halt or a reset).
// A call that ends the run (a fatal stop) sets the result's outcome and
// ends the list.
std::vector<CallResult> MakeCalls(SimPlatform& sim, const std::vector<DriverCall>& calls,
                                  BootResult& result);

}  // namespace sim
