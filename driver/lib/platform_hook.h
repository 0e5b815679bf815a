// The call into the platform's hook protocol.
#pragma once

#include <stdint.h>

namespace kiv {

// Calls the platform hook, when the platform has one, with the record
// {argument, data} and the hook ID.
void PlatformHookCall(uint32_t hookId, uint64_t argument, void* data);

}  // namespace kiv
