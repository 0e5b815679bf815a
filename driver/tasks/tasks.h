// The hardware-initialisation tasks of the three phases. Each takes the
// data block and returns nothing; tasks never fail.
#pragma once

#include "kiv/data_block.h"

namespace kiv {

// Environment phase, in table order.
void KivInitEnvMisc(KivDataBlock* block);
void KivInitEnvAcpi(KivDataBlock* block);
void KivInitEnvRom(KivDataBlock* block);
void KivInitEnvSd(KivDataBlock* block);
void KivInitEnvSubsystemId(KivDataBlock* block);
void KivInitEnvSata(KivDataBlock* block);
void KivInitEnvXgbe(KivDataBlock* block);
void KivInitEnvEspi(KivDataBlock* block);
void KivInitEnvBridge(KivDataBlock* block);

// Late phase, in table order.
void KivInitLateRom(KivDataBlock* block);
void KivInitLateSata(KivDataBlock* block);
void KivInitLateAcpi(KivDataBlock* block);

}  // namespace kiv
