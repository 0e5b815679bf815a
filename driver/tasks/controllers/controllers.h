// Steps of the SD, 10-gigabit Ethernet and subsystem-identity tasks.
#pragma once

#include <stdint.h>

#include "kiv/data_block.h"

namespace kiv {

// One port's 28-byte settings record (see XgbePortConfigure for the bytes).
void XgbePortConfigure(uint32_t bus, uint32_t port, uint8_t number, const uint8_t* record);
// Bytes 0-5 of the record are the MAC address.
void XgbePortMacSet(uint32_t bus, uint32_t port, const uint8_t* mac);
void XgbePortDisable(uint32_t bus, uint32_t port);
void XgbePinSetup(KivDataBlock* block);

void SubsystemIdWrite(uint32_t bus, uint32_t value);
void HostBridgeReg4CBit4Set(uint32_t bus, bool on);

}  // namespace kiv
