/* PCI configuration registers of the functions the driver programs. A
 * function is named by its configuration address (bus << 24 | device << 19 |
 * function << 16, the driver's PciAddress form); a register by its offset in
 * the function's header, added to the function's address. */
#pragma once

#include <stdint.h>

/* The memory-mapped configuration window: 64 buses at bus << 20 | device <<
 * 15 | function << 12 | register. */
#define KIV_PCI_WINDOW_BASE 0xF8000000u
#define KIV_PCI_WINDOW_SIZE 0x4000000u
#define KIV_PCI_WINDOW_BUSES 64u

#define KIV_PCI_ADDRESS(bus, device, function, reg) \
    ((bus) << 24 | (device) << 19 | (function) << 16 | ((reg)&0xFFFu))
#define KIV_PCI_BUS_STRIDE (1u << 24)
#define KIV_PCI_DEVICE_STRIDE (1u << 19)
#define KIV_PCI_FUNCTION_LAST 0xFFFu

/* Registers of every configuration header (PCI Local Bus 3.0, 6.1). */
#define KIV_PCI_VENDOR_ID 0x00u
#define KIV_PCI_DEVICE_ID 0x02u
#define KIV_PCI_BAR0 0x10u
#define KIV_PCI_SUBSYSTEM 0x2Cu
/* A PCI-to-PCI bridge's bus numbers (PCI-to-PCI Bridge Architecture 1.2, 3.2). */
#define KIV_PCI_BRIDGE_BUS_NUMBERS 0x18u

/* The host bridge (device 0, function 0) of every bus, with its SMN pair. */
#define KIV_PCI_HOST_BRIDGE KIV_PCI_ADDRESS(0u, 0u, 0u, 0u)
/* The host bridge's vendor number, which the dies' functions carry too, and
 * the vendor and device (device << 16 | vendor) of the host bridge the SATA
 * tasks are made for. */
#define KIV_HOST_BRIDGE_VENDOR_ID 0x1022u
#define KIV_HOST_BRIDGE_IDENTITY 0x14501022u
#define KIV_HOST_BRIDGE_4C 0x4Cu
#define KIV_HOST_BRIDGE_4C_BIT4 (1u << 4)
#define KIV_HOST_BRIDGE_SMN_INDEX 0xB8u
#define KIV_HOST_BRIDGE_SMN_DATA 0xBCu

/* Bus 0 devices 0x18 to 0x1F: one per processor die. */
#define KIV_PCI_DIE0 KIV_PCI_ADDRESS(0u, 0x18u, 0u, 0u)
#define KIV_PCI_DIE0_FUNCTION4 KIV_PCI_ADDRESS(0u, 0x18u, 4u, 0u)
#define KIV_PCI_DIES 8u
#define KIV_PCI_DIE_STRIDE KIV_PCI_DEVICE_STRIDE
/* Function 0: bits 7:0 the bus of the die's host bridge. */
#define KIV_DIE_BUS 0x84u
#define KIV_DIE_BUS_NUMBER 0xFFu
/* Function 4: bits 4:2 the boost P-states. */
#define KIV_DIE_BOOST_CONFIG 0x15Cu

/* PCI-to-PCI bridges of the Mirrane and Corvale chips. */
#define KIV_PCI_BRIDGE_07_1 KIV_PCI_ADDRESS(0u, 7u, 1u, 0u)
#define KIV_PCI_BRIDGE_08_1 KIV_PCI_ADDRESS(0u, 8u, 1u, 0u)
#define KIV_PCI_BRIDGE_08_2 KIV_PCI_ADDRESS(0u, 8u, 2u, 0u)

/* Device 0x14: the SMBus controller, the LPC bridge and the SD host
 * controller. */
#define KIV_PCI_SOUTHBRIDGE_DEVICE 0x14u
#define KIV_PCI_SMBUS KIV_PCI_ADDRESS(0u, KIV_PCI_SOUTHBRIDGE_DEVICE, 0u, 0u)
#define KIV_SMBUS_FC 0xFCu
#define KIV_PCI_LPC KIV_PCI_ADDRESS(0u, KIV_PCI_SOUTHBRIDGE_DEVICE, 3u, 0u)
#define KIV_LPC_40 0x40u
#define KIV_LPC_44 0x44u
#define KIV_LPC_48 0x48u
#define KIV_LPC_78 0x78u
#define KIV_LPC_BB 0xBBu
#define KIV_PCI_SD KIV_PCI_ADDRESS(0u, KIV_PCI_SOUTHBRIDGE_DEVICE, 6u, 0u)
/* A writable copy of the SD host controller's Capabilities register (SD
 * Host Controller Simplified, version 3.00), bits 31:0 and 63:32. */
#define KIV_SD_CAPABILITIES 0xA4u
#define KIV_SD_CAPABILITIES_HIGH 0xA8u
#define KIV_SD_B0 0xB0u
#define KIV_SD_D0 0xD0u
