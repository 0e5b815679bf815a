#include "tasks/tasks.h"

namespace kiv {

// Programmed by its own change; runs as an empty step of its phase until then.
void KivInitEnvAcpi(KivDataBlock*) {}

}  // namespace kiv
