/* The ACPI-MMIO region: a fixed physical window of 256-byte register blocks
 * (SMI, power management, pin functions, miscellaneous, pin control, device
 * state). Every name is a physical address unless it ends in _OFFSET, which
 * is an offset from the region's base, for code that reaches the region
 * through the record's AcpiMmioBaseAddr.
 *
 * The names are macros so that C and C++ both take them as constant
 * expressions while each value is written once. */
#pragma once

#include <stdint.h>

#define KIV_ACPI_MMIO_BASE 0xFED80000u
#define KIV_ACPI_MMIO_SIZE 0x2000u
#define KIV_ACPI_MMIO_BLOCK_SIZE 0x100u
#define KIV_ACPI_MMIO(offset) (KIV_ACPI_MMIO_BASE + (offset))

/* Block offsets. */
#define KIV_ACPI_MMIO_SMI_OFFSET 0x200u
#define KIV_ACPI_MMIO_PM_OFFSET 0x300u
#define KIV_ACPI_MMIO_BLOCK6_OFFSET 0x600u
#define KIV_ACPI_MMIO_PIN_FUNCTION_OFFSET 0xD00u
#define KIV_ACPI_MMIO_MISC_OFFSET 0xE00u
#define KIV_ACPI_MMIO_BLOCK16_OFFSET 0x1000u
#define KIV_ACPI_MMIO_PIN_CONTROL_OFFSET 0x1500u
#define KIV_ACPI_MMIO_DEVICE_STATE_OFFSET 0x1E00u

#define KIV_ACPI_MMIO_SMI KIV_ACPI_MMIO(KIV_ACPI_MMIO_SMI_OFFSET)
#define KIV_ACPI_MMIO_PM KIV_ACPI_MMIO(KIV_ACPI_MMIO_PM_OFFSET)
#define KIV_ACPI_MMIO_BLOCK6 KIV_ACPI_MMIO(KIV_ACPI_MMIO_BLOCK6_OFFSET)
#define KIV_ACPI_MMIO_PIN_FUNCTION KIV_ACPI_MMIO(KIV_ACPI_MMIO_PIN_FUNCTION_OFFSET)
#define KIV_ACPI_MMIO_MISC KIV_ACPI_MMIO(KIV_ACPI_MMIO_MISC_OFFSET)
#define KIV_ACPI_MMIO_BLOCK16 KIV_ACPI_MMIO(KIV_ACPI_MMIO_BLOCK16_OFFSET)
#define KIV_ACPI_MMIO_PIN_CONTROL KIV_ACPI_MMIO(KIV_ACPI_MMIO_PIN_CONTROL_OFFSET)
#define KIV_ACPI_MMIO_DEVICE_STATE KIV_ACPI_MMIO(KIV_ACPI_MMIO_DEVICE_STATE_OFFSET)

/* Block 1: bit 3 is set before the SPI controller's read mode changes. */
#define KIV_ACPI_MMIO_169 KIV_ACPI_MMIO(0x169u)
#define KIV_ACPI_MMIO_169_SPI_MODE_CHANGE (1u << 3)

/* SMI block. */
#define KIV_SMI_208 (KIV_ACPI_MMIO_SMI + 0x08u)
#define KIV_SMI_20C (KIV_ACPI_MMIO_SMI + 0x0Cu)
#define KIV_SMI_20E (KIV_ACPI_MMIO_SMI + 0x0Eu)
#define KIV_SMI_241 (KIV_ACPI_MMIO_SMI + 0x41u)
#define KIV_SMI_243 (KIV_ACPI_MMIO_SMI + 0x43u)
#define KIV_SMI_244 (KIV_ACPI_MMIO_SMI + 0x44u)
#define KIV_SMI_245 (KIV_ACPI_MMIO_SMI + 0x45u)
#define KIV_SMI_246 (KIV_ACPI_MMIO_SMI + 0x46u)
#define KIV_SMI_248 (KIV_ACPI_MMIO_SMI + 0x48u)
#define KIV_SMI_257 (KIV_ACPI_MMIO_SMI + 0x57u)
#define KIV_SMI_25D (KIV_ACPI_MMIO_SMI + 0x5Du)
#define KIV_SMI_25E (KIV_ACPI_MMIO_SMI + 0x5Eu)
#define KIV_SMI_265 (KIV_ACPI_MMIO_SMI + 0x65u)
#define KIV_SMI_266 (KIV_ACPI_MMIO_SMI + 0x66u)
#define KIV_SMI_26C (KIV_ACPI_MMIO_SMI + 0x6Cu)
#define KIV_SMI_270 (KIV_ACPI_MMIO_SMI + 0x70u)
#define KIV_SMI_279 (KIV_ACPI_MMIO_SMI + 0x79u)
#define KIV_SMI_288 (KIV_ACPI_MMIO_SMI + 0x88u)
#define KIV_SMI_298 (KIV_ACPI_MMIO_SMI + 0x98u)
#define KIV_SMI_2B0 (KIV_ACPI_MMIO_SMI + 0xB0u)

/* Power-management block. */
#define KIV_PM_300 (KIV_ACPI_MMIO_PM + 0x00u)
#define KIV_PM_300_HPET_ENABLE (1u << 6)
#define KIV_PM_300_BIT29 (1u << 29)
#define KIV_PM_302 (KIV_ACPI_MMIO_PM + 0x02u)
#define KIV_PM_306 (KIV_ACPI_MMIO_PM + 0x06u)
#define KIV_PM_30B (KIV_ACPI_MMIO_PM + 0x0Bu)
#define KIV_PM_35B (KIV_ACPI_MMIO_PM + 0x5Bu)
/* The word that names the I/O port of the ACPI PM timer. */
#define KIV_PM_TIMER_PORT (KIV_ACPI_MMIO_PM + 0x64u)
#define KIV_PM_374 (KIV_ACPI_MMIO_PM + 0x74u)
#define KIV_PM_377 (KIV_ACPI_MMIO_PM + 0x77u)
#define KIV_PM_37A (KIV_ACPI_MMIO_PM + 0x7Au)
#define KIV_PM_380 (KIV_ACPI_MMIO_PM + 0x80u)
#define KIV_PM_381 (KIV_ACPI_MMIO_PM + 0x81u)
#define KIV_PM_383 (KIV_ACPI_MMIO_PM + 0x83u)
#define KIV_PM_394 (KIV_ACPI_MMIO_PM + 0x94u)
#define KIV_PM_3A0 (KIV_ACPI_MMIO_PM + 0xA0u)
#define KIV_PM_3BA (KIV_ACPI_MMIO_PM + 0xBAu)
#define KIV_PM_3BB (KIV_ACPI_MMIO_PM + 0xBBu)
#define KIV_PM_3BC (KIV_ACPI_MMIO_PM + 0xBCu)
#define KIV_PM_3BE (KIV_ACPI_MMIO_PM + 0xBEu)
#define KIV_PM_3CC (KIV_ACPI_MMIO_PM + 0xCCu)
#define KIV_PM_3D3 (KIV_ACPI_MMIO_PM + 0xD3u)
#define KIV_PM_3D3_SD_ENABLE (1u << 6)
#define KIV_PM_3E8 (KIV_ACPI_MMIO_PM + 0xE8u)
#define KIV_PM_3E8_SD_ENABLE (1u << 0)
#define KIV_PM_3E8_ESPI_ENABLE (1u << 4)
#define KIV_PM_3ED (KIV_ACPI_MMIO_PM + 0xEDu)

/* Block 6. Bytes 0x608 to 0x60B hold the low 32 bits of the data block's
 * physical address, written a byte at a time: how software that cannot look
 * up KivInitProtocol finds the configuration record. */
#define KIV_DATA_BLOCK_ADDRESS (KIV_ACPI_MMIO_BLOCK6 + 0x08u)
/* The JEDEC manufacturer byte of the SPI flash part. */
#define KIV_ROM_MANUFACTURER (KIV_ACPI_MMIO_BLOCK6 + 0x0Cu)

/* Pin function block: one byte per pin selecting its function. */
#define KIV_PIN_FUNCTION_PINS 256u
#define KIV_PIN_FUNCTION_OFFSET(pin) (KIV_ACPI_MMIO_PIN_FUNCTION_OFFSET + (pin))
#define KIV_PIN_FUNCTION(pin) (KIV_ACPI_MMIO_PIN_FUNCTION + (pin))

/* Miscellaneous block. */
#define KIV_MISC_E08 (KIV_ACPI_MMIO_MISC + 0x08u)
#define KIV_MISC_E10 (KIV_ACPI_MMIO_MISC + 0x10u)
#define KIV_MISC_E14 (KIV_ACPI_MMIO_MISC + 0x14u)
#define KIV_MISC_E18 (KIV_ACPI_MMIO_MISC + 0x18u)
#define KIV_MISC_E1C (KIV_ACPI_MMIO_MISC + 0x1Cu)
#define KIV_MISC_E2E (KIV_ACPI_MMIO_MISC + 0x2Eu)
#define KIV_MISC_E34 (KIV_ACPI_MMIO_MISC + 0x34u)
#define KIV_MISC_E40 (KIV_ACPI_MMIO_MISC + 0x40u)
#define KIV_MISC_E68 (KIV_ACPI_MMIO_MISC + 0x68u)
#define KIV_MISC_E6E (KIV_ACPI_MMIO_MISC + 0x6Eu)

/* Block 16. */
#define KIV_ACPI_MMIO_1000 (KIV_ACPI_MMIO_BLOCK16 + 0x00u)

/* Pin control block: four bytes per pin. */
#define KIV_PIN_CONTROL_STRIDE 4u
#define KIV_PIN_CONTROL_OFFSET(pin) \
    (KIV_ACPI_MMIO_PIN_CONTROL_OFFSET + KIV_PIN_CONTROL_STRIDE * (pin))
#define KIV_PIN_CONTROL(pin) (KIV_ACPI_MMIO_PIN_CONTROL + KIV_PIN_CONTROL_STRIDE * (pin))

/* Device-state block: two bytes per peripheral; the first turns it on. */
#define KIV_DEVICE_STATE_FIRST (KIV_ACPI_MMIO_DEVICE_STATE + 0x40u)
#define KIV_DEVICE_STATE_STRIDE 2u
#define KIV_DEVICE_STATE_PERIPHERALS 32u
#define KIV_DEVICE_STATE(peripheral) \
    (KIV_DEVICE_STATE_FIRST + KIV_DEVICE_STATE_STRIDE * (peripheral))
#define KIV_DEVICE_STATE_TARGET 0x03u
#define KIV_DEVICE_STATE_POWER_ON (1u << 3)
/* The SD host controller's peripheral number. */
#define KIV_DEVICE_STATE_SD 25u
