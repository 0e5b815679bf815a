/*
 * Supplies a SetupExplain that adds no options and returns a Runner yielding 0.
 */
#include "commands.h"

namespace kivsim {
Runner SetupExplain(CLI::App&) {
    return [] { return 0; };
}
}  // namespace kivsim
