#include "tasks/tasks.h"

namespace kiv {

// Programmed by its own change; runs as an empty step of its phase until then.
void KivInitEnvRom(KivDataBlock*) {}

// Programmed by its own change; runs as an empty step of its phase until then.
void KivInitLateRom(KivDataBlock*) {}

}  // namespace kiv
