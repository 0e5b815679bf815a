/*
 * Supplies a SetupTokens that adds no options and returns a Runner yielding 0.
 */
#include "commands.h"

namespace kivsim {
Runner SetupTokens(CLI::App&) {
    return [] { return 0; };
}
}  // namespace kivsim
