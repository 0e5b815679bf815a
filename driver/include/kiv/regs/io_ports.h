/* I/O ports the driver reaches, and the registers behind the PM and
 * interrupt-routing index/data pairs. */
#pragma once

#include <stdint.h>

#define KIV_PORT_KBC_DATA 0x60u
/* The 32-bit post code goes to port 0x80; the fatal stop marks its code at 0xE0. */
#define KIV_PORT_POST_CODE 0x80u
#define KIV_PORT_STOP_MARKER 0xE0u
/* The debugger's ports: any access to the first traps (an I/O breakpoint). */
#define KIV_PORT_DEBUGGER 0x99CCu
#define KIV_PORT_DEBUGGER_APPEND 0xFFEDu
/* The serial port the debug output writes to (a 16550 at COM1's ports). */
#define KIV_PORT_SERIAL 0x3F8u
#define KIV_PORT_KBC_COMMAND 0x64u
#define KIV_KBC_PULSE_RESET 0xFEu
#define KIV_PORT_SMI_COMMAND 0xB2u
#define KIV_PORT_SMI_STATUS 0xB3u
#define KIV_PORT_IRQ_INDEX 0xC00u
#define KIV_PORT_IRQ_DATA 0xC01u
#define KIV_PORT_PM_INDEX 0xCD6u
#define KIV_PORT_PM_DATA 0xCD7u
#define KIV_PORT_BRIDGE_INDEX 0xCD8u
#define KIV_PORT_BRIDGE_DATA 0xCDCu
/* PCI Local Bus 3.0, 3.2.2.3.2. */
#define KIV_PORT_CONFIG_ADDRESS 0xCF8u
#define KIV_PORT_CONFIG_DATA 0xCFCu
/* Bit 2 starts the reset that bits 3:1 choose. */
#define KIV_PORT_RESET_CONTROL 0xCF9u
#define KIV_RESET_CONTROL_CPU 0x06u
#define KIV_RESET_CONTROL_FULL 0x0Eu

/* A CONFIG_ADDRESS value: enable | bus << 16 | device << 11 | function << 8
 * | register, with register bits 11:8 in bits 27:24 (extended configuration
 * enabled). */
#define KIV_CONFIG_ADDRESS(bus, device, function, reg)                                     \
    (0x80000000u | ((reg)&0xF00u) << 16 | (bus) << 16 | (device) << 11 | (function) << 8 | \
     ((reg)&0xFCu))

/* PM registers, behind KIV_PORT_PM_INDEX/KIV_PORT_PM_DATA. */
#define KIV_PM_INDEX_08 0x08u
#define KIV_PM_INDEX_08_BITS_6_5 0x60u

/* Interrupt-routing registers, one byte per routing index, behind
 * KIV_PORT_IRQ_INDEX/KIV_PORT_IRQ_DATA. */
#define KIV_IRQ_ROUTE_SATA 0x08u
#define KIV_IRQ_ROUTE_80 0x80u
#define KIV_IRQ_ROUTE_97 0x97u
#define KIV_IRQ_ROUTE_9A 0x9Au
#define KIV_IRQ_ROUTE_C3 0xC3u
#define KIV_IRQ_ROUTE_E2 0xE2u
#define KIV_IRQ_ROUTE_F0 0xF0u
