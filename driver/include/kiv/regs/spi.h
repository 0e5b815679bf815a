/* The SPI controller and the ROM window it serves. Names with no _INDEX
 * suffix are physical addresses; the extended registers are indexes behind
 * SPI_ExtRegIndx/SPI_ExtRegData. */
#pragma once

#include <stdint.h>

#define KIV_SPI_BASE 0xFEC10000u
#define KIV_SPI_SIZE 0x100u
#define KIV_SPI_CNTRL0 (KIV_SPI_BASE + 0x00u)
#define KIV_SPI_CNTRL0_OPCODE 0xFFu
#define KIV_SPI_CNTRL0_EXECUTE (1u << 16)
#define KIV_SPI_CNTRL0_READ_MODE_LOW (1u << 18)
#define KIV_SPI_CNTRL0_FIFO_PTR_CLR (1u << 20)
#define KIV_SPI_CNTRL0_READ_MODE_HIGH (3u << 29)
#define KIV_SPI_CNTRL0_BUSY (1u << 31)
#define KIV_SPI_EXT_REG_INDX (KIV_SPI_BASE + 0x1Eu)
#define KIV_SPI_EXT_REG_DATA (KIV_SPI_BASE + 0x1Fu)
#define KIV_SPI100_SPEED_CONFIG (KIV_SPI_BASE + 0x22u)
#define KIV_SPI100_SPEED_CONFIG_FAST_SPEED 0x0F00u
#define KIV_SPI_DUMMY_CONFIG (KIV_SPI_BASE + 0x32u)
#define KIV_SPI_DUMMY_CONFIG_CYCLES 0x0F00u
/* The command FIFO. */
#define KIV_SPI_FIFO (KIV_SPI_BASE + 0x80u)
#define KIV_SPI_FIFO_BYTES 71u

/* Extended registers. */
#define KIV_SPI_EXT_TX_BYTE_COUNT_INDEX 5u
#define KIV_SPI_EXT_RX_BYTE_COUNT_INDEX 6u

/* The flash part mapped below 4 GiB, read-only. */
#define KIV_ROM_WINDOW_BASE 0xFF000000u
#define KIV_ROM_WINDOW_LAST 0xFFFFFFFFu
