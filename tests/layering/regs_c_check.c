/* Every register header of the face, compiled as C: the names are constant
 * expressions there too, usable in a static initialiser. */
#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/bridge.h"
#include "kiv/regs/espi.h"
#include "kiv/regs/io_ports.h"
#include "kiv/regs/pci_config.h"
#include "kiv/regs/peripheral.h"
#include "kiv/regs/smn.h"
#include "kiv/regs/spi.h"

static const uint32_t kivRegsSample[] = {
    KIV_PM_3ED,
    KIV_PIN_CONTROL(9),
    KIV_DEVICE_STATE(KIV_DEVICE_STATE_SD),
    KIV_PERIPHERAL_SLOT_MAP,
    KIV_PCI_SD | KIV_SD_CAPABILITIES,
    KIV_CONFIG_ADDRESS(0u, 0x18u, 4u, KIV_DIE_BOOST_CONFIG),
    KIV_SATA_PORT(7u, KIV_AHCI_PX_SCTL),
    KIV_XGBE_PORT_MAC_HIGH(3u),
    KIV_BRIDGE_10054,
    KIV_SPI_EXT_REG_DATA,
    KIV_ESPI_116,
};

uint32_t KivRegsSample(unsigned index) {
    return kivRegsSample[index % (sizeof kivRegsSample / sizeof kivRegsSample[0])];
}
