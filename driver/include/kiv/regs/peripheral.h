/* The on-chip peripheral blocks: the peripheral control block and the four
 * peripheral sources (16550-compatible UARTs at a 4-byte register stride).
 * Every name is a physical address. */
#pragma once

#include <stdint.h>

#define KIV_PERIPHERAL_BASE 0xFEDC0000u
#define KIV_PERIPHERAL_SIZE 0x1000u
#define KIV_PERIPHERAL_010 (KIV_PERIPHERAL_BASE + 0x10u)
/* Slots 1 to 4 in bits 3:0, the source of slot n in bits 9 + 2n : 8 + 2n. */
#define KIV_PERIPHERAL_SLOT_MAP (KIV_PERIPHERAL_BASE + 0x20u)
#define KIV_PERIPHERAL_030 (KIV_PERIPHERAL_BASE + 0x30u)

/* The peripheral sources, each a 4 KiB block. */
#define KIV_PERIPHERAL_SOURCE_SIZE 0x1000u
#define KIV_PERIPHERAL_SOURCE0 0xFEDC9000u
#define KIV_PERIPHERAL_SOURCE1 0xFEDCA000u
#define KIV_PERIPHERAL_SOURCE2 0xFEDCE000u
#define KIV_PERIPHERAL_SOURCE3 0xFEDCF000u
#define KIV_PERIPHERAL_SOURCES_LAST (KIV_PERIPHERAL_SOURCE3 + KIV_PERIPHERAL_SOURCE_SIZE - 1u)
/* A UART's FIFO control register, offset from its source's base. */
#define KIV_PERIPHERAL_SOURCE_FIFO_CONTROL 0x08u
