// USB port services of KivInitProtocol. The
// processor package decides how many USB controllers there are and on which
// die (so which bus) each sits; every controller register is reached
// through SMN.
#include "core/usb.h"
#include "hw/access.h"
#include "hw/host_bridge.h"
#include "hw/processor.h"
#include "kiv/init_protocol.h"
#include "kiv/regs/smn.h"

namespace kiv {
namespace {

constexpr uint32_t kUsbPortDisableRegister = KIV_USB_PORT_DISABLE;
constexpr uint32_t kUsbOverCurrentRegister = KIV_USB_OVER_CURRENT;
// Local port 0 of either half may be disabled only with ports 1 to 3 of
// both halves.
constexpr uint32_t kPortZeroBits = 0x00010001;
// Bits 1 to 3 of the low half and the same bits of the high half, 0x000E each.
constexpr uint32_t kPortsOneToThree = 0x000E000E;

// Bus of the controller: bus 0 for die 0 of socket 0, otherwise the die's.
bool ControllerBus(uint8_t socket, uint8_t socketZeroDie, uint8_t otherDie, uint32_t* bus) {
    // Socket 0 with die 0 needs no lookup. With dies 1 and 5 given, socket 0 looks up die 1 and
    // any other socket die 5; a die without a bus makes the result false.
    if (socket == 0 && socketZeroDie == 0) {
        *bus = 0;
        return true;
    }
    *bus = DieBusNumber(socket == 0 ? socketZeroDie : otherDie);
    return *bus != kNoBus;
}

}  // namespace

bool PortDisableApply(uint32_t bus, uint32_t high, uint32_t low) {
    uint32_t current = 0;
    SmnRead(bus, kUsbPortDisableRegister, &current);
    // New bits are ORed onto the register's present ones, so a call can disable ports but not
    // enable them again. A high of 1 and a low of 2 add 0x00010002.
    const uint32_t updated = current | (high << 16) | (low & 0xFFFF);
    if (updated == current) return true;
    // The rule is tested on the merged value, so earlier calls count. With 0x000E000E already set,
    // a high of 1 gives 0x000F000E and passes; from 0 it is refused and nothing is written.
    if ((updated & kPortZeroBits) != 0 && (updated & kPortsOneToThree) != kPortsOneToThree) {
        return false;
    }
    SmnRmw(bus, kUsbPortDisableRegister, 0, updated);
    return true;
}

bool OverCurrentApply(uint32_t bus, uint32_t port, uint32_t pin) {
    if (port > 3 || pin > 3) return false;
    // Each port has a four-bit field, repeated four fields higher. Port 1 with pin 2 puts 2 into
    // bits 4 to 7 and again into bits 20 to 23.
    SmnRmw(bus, kUsbOverCurrentRegister, ~(0xFu << (4 * port)), pin << (4 * port));
    SmnRmw(bus, kUsbOverCurrentRegister, ~(0xFu << (4 * (port + 4))), pin << (4 * (port + 4)));
    return true;
}

EFIAPI efi::Status UsbPortDisable(KivInitProtocol*, uint8_t socket, uint32_t firstMap,
                                  uint32_t secondMap) {
    const uint32_t package = ProcessorPackageType();
    bool ok = true;
    uint32_t bus = 0;
    // Each controller takes two bits of both maps. A firstMap of 6 gives 2 to the first controller
    // and 1 to the second; a controller with no bits is skipped, so its bus is not looked up.
    if (package == 1 || package == 4) {
        if ((firstMap & 3) != 0 || (secondMap & 3) != 0) {
            if (!ControllerBus(socket, 0, 4, &bus)) return efi::kUnsupported;
            if (!PortDisableApply(bus, firstMap & 3, secondMap & 3)) return efi::kUnsupported;
        }
        if (((firstMap >> 2) & 3) != 0 || ((secondMap >> 2) & 3) != 0) {
            if (!ControllerBus(socket, 1, 5, &bus)) return efi::kUnsupported;
            ok = PortDisableApply(bus, (firstMap >> 2) & 3, (secondMap >> 2) & 3);
        }
    } else if (package == 7) {
        // Here each controller takes four bits of both maps, the second sits on die 1, and socket
        // is not consulted.
        if ((firstMap & 0xF) != 0 || (secondMap & 0xF) != 0) {
            if (!PortDisableApply(0, firstMap & 0xF, secondMap & 0xF)) return efi::kUnsupported;
        }
        if (((firstMap >> 4) & 0xF) != 0 || ((secondMap >> 4) & 0xF) != 0) {
            bus = DieBusNumber(1);
            if (bus == kNoBus) return efi::kUnsupported;
            ok = PortDisableApply(bus, (firstMap >> 4) & 0xF, (secondMap >> 4) & 0xF);
        }
    } else {
        ok = PortDisableApply(0, firstMap, secondMap);
    }
    return ok ? efi::kSuccess : efi::kUnsupported;
}

EFIAPI efi::Status UsbOverCurrentMap(KivInitProtocol*, uint8_t socket, uint8_t port, uint8_t pin) {
    const uint32_t package = ProcessorPackageType();
    uint32_t bus = 0;
    bool ok = false;
    if (package == 1 || package == 4) {
        if (port > 3 || pin > 3) return efi::kUnsupported;
        // Port and pin must belong to the same controller: 0 and 1 to the first, 2 and 3 to the
        // second.
        if (port >= 2 && pin < 2) return efi::kUnsupported;
        if (port < 2) {
            if (pin > 1) return efi::kUnsupported;
            if (!ControllerBus(socket, 0, 4, &bus)) return efi::kUnsupported;
            ok = OverCurrentApply(bus, port, pin);
        } else {
            if (!ControllerBus(socket, 1, 5, &bus)) return efi::kUnsupported;
            // Renumbers for the second controller: port 3 with pin 2 becomes its local port 1 with
            // pin 0.
            ok = OverCurrentApply(bus, port - 2u, pin - 2u);
        }
    } else if (package == 7) {
        if (port > 7 || pin > 7) return efi::kUnsupported;
        if (port >= 4 && pin < 4) return efi::kUnsupported;
        if (port < 4) {
            if (pin > 3) return efi::kUnsupported;
            ok = OverCurrentApply(0, port, pin);
        } else {
            bus = DieBusNumber(1);
            if (bus == kNoBus) return efi::kUnsupported;
            ok = OverCurrentApply(bus, port - 4u, pin - 4u);
        }
    } else {
        // The range check is left to OverCurrentApply, which refuses a port or pin above 3.
        ok = OverCurrentApply(0, port, pin);
    }
    return ok ? efi::kSuccess : efi::kUnsupported;
}

}  // namespace kiv
