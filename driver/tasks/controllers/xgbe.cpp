// 10-gigabit Ethernet task: the four ports through SMN on bus 0. A present
// port takes the next port number and, when its settings record is
// enabled, is programmed from it and given its MAC address; an absent port
// is disabled. Then the pin pairs the data block selects.
#include "hw/access.h"
#include "hw/post_code.h"
#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/smn.h"
#include "tasks/controllers/controllers.h"
#include "tasks/tasks.h"

namespace kiv {
namespace {

constexpr uint32_t kPortCount = KIV_XGBE_PORTS;

void Rmw(uint32_t bus, uint32_t address, uint32_t andMask, uint32_t orMask) {
    SmnRmw(bus, address, andMask, orMask);
}

}  // namespace

void XgbePortConfigure(uint32_t bus, uint32_t port, uint8_t number, const uint8_t* r) {
    const uint32_t a = KIV_XGBE_PORT_CONFIG(port);
    const uint32_t s = 8 * port;
    Rmw(bus, a, 0xFFFFFF00, number);
    Rmw(bus, a, 0x0870F0FF, uint32_t{r[1]} << 8 | uint32_t{r[2]} << 23 | uint32_t{r[3]} << 28);
    if (r[3] == 1) {
        Rmw(bus, KIV_XGBE_PORT_WORD_0C(port), 0x000008FF,
            uint32_t{r[8]} << 8 | uint32_t{r[9]} << 12 | uint32_t{r[10]} << 16 |
                uint32_t{r[11]} << 20 | uint32_t{r[12]} << 24 | uint32_t{r[13]} << 28);
        Rmw(bus, KIV_XGBE_PORT_WORD_10(port), 0x000008FF,
            (uint32_t{r[14]} & 7) | uint32_t{r[15]} << 4 | (uint32_t{r[14]} & 0xF8) << 5);
        Rmw(bus, KIV_XGBE_PORT_FIELDS, ~(0xFu << s), uint32_t{r[26]} << s);
    } else if (r[3] == 2) {
        Rmw(bus, a, 0xFFF0FFFF, uint32_t{r[4]} << 16);
        if (r[5] == 1) {
            Rmw(bus, KIV_XGBE_PORT_WORD_0C(port), 0xFFFF08FC,
                uint32_t{r[6]} << 12 | uint32_t{r[7]} << 8 | r[5]);
            Rmw(bus, KIV_XGBE_PORT_FIELDS, ~(0xFu << s), uint32_t{r[26]} << s);
        } else if (r[5] == 2) {
            Rmw(bus, KIV_XGBE_PORT_WORD_0C(port), 0xFFFFFFCC, uint32_t{r[6]} << 4 | r[5]);
            Rmw(bus, KIV_XGBE_PORT_FIELDS2, ~(0xFu << s), uint32_t{r[24]} << s);
        }
        Rmw(bus, KIV_XGBE_PORT_FIELDS, ~(0xF0u << s), uint32_t{r[25]} << (s + 4));
    }
    if (r[16] != 0) {
        Rmw(bus, KIV_XGBE_PORT_WORD_10(port), 0x0000FFFF,
            0x80000000 | (uint32_t{r[20]} & 7) << 28 | uint32_t{r[23]} << 24 |
                uint32_t{r[21]} << 23 | uint32_t{r[22]} << 16);
    }
}

void XgbePortMacSet(uint32_t bus, uint32_t port, const uint8_t* mac) {
    const uint32_t low =
        uint32_t{mac[0]} | uint32_t{mac[1]} << 8 | uint32_t{mac[2]} << 16 | uint32_t{mac[3]} << 24;
    const uint32_t high = uint32_t{mac[4]} | uint32_t{mac[5]} << 8;
    Rmw(bus, KIV_XGBE_PORT_MAC_LOW(port), 0, low);
    Rmw(bus, KIV_XGBE_PORT_MAC_HIGH(port), 0, high | KIV_XGBE_PORT_MAC_VALID);
}

void XgbePortDisable(uint32_t bus, uint32_t port) {
    Rmw(bus, KIV_XGBE_PORT_DISABLE(port), 0xFFFFFFFE, 1);
}

void XgbePinSetup(KivDataBlock* block) {
    const uint32_t base = block->AcpiMmioBaseAddr;
    if (block->XgbePinSelect0 != 0) {
        MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(0x0A), kWidth8, 0x00, 3);
        MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(0x28), kWidth8, 0x00, 2);
    }
    if (block->XgbePinSelect1 != 0) {
        MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(0x09), kWidth8, 0x00, 2);
        MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(0x17), kWidth8, 0x00, 2);
    }
    if (block->XgbePinSelect2 != 0) {
        MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(0x93), kWidth8, 0x00, 1);
        MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(0x94), kWidth8, 0x00, 1);
    }
}

void KivInitEnvXgbe(KivDataBlock* block) {
    PostCode(kPostEnvXgbe);
    for (uint32_t p = 0; p < kPortCount; ++p) {
        uint32_t presence = 0;
        SmnRead(0, KIV_XGBE_PORT_PRESENCE(p), &presence);
        if ((presence & KIV_XGBE_PORT_PRESENT) != 0) {
            const uint32_t number = block->XgbeNextPortNumber;
            block->XgbeNextPortNumber = number + 1;
            const uint8_t* record = block->XgbePortSettings[p];
            if (record[0] != 0) {
                XgbePortConfigure(0, p, static_cast<uint8_t>(number), record);
                XgbePortMacSet(0, p, block->XgbePortMac[p]);
            }
        } else {
            XgbePortDisable(0, p);
        }
    }
    XgbePinSetup(block);
}

}  // namespace kiv
