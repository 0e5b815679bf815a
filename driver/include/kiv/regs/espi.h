/* The eSPI controller's registers, physical addresses. Its registers are
 * reachable at any byte address, so some of them straddle others. */
#pragma once

#include <stdint.h>

#define KIV_ESPI_BASE 0xFEDD5800u
#define KIV_ESPI_SIZE 0x200u
#define KIV_ESPI_A4 (KIV_ESPI_BASE + 0xA4u)
#define KIV_ESPI_A8 (KIV_ESPI_BASE + 0xA8u)
#define KIV_ESPI_B0 (KIV_ESPI_BASE + 0xB0u)
#define KIV_ESPI_D0 (KIV_ESPI_BASE + 0xD0u)
#define KIV_ESPI_FA (KIV_ESPI_BASE + 0xFAu)
#define KIV_ESPI_FE (KIV_ESPI_BASE + 0xFEu)
#define KIV_ESPI_116 (KIV_ESPI_BASE + 0x116u)
