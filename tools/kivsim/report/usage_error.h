// The error of a request kivsim cannot serve, found after the command line
// is parsed: a board or golden file that cannot be used, a value that is
// not one (exit 2).
#pragma once

#include <stdexcept>

namespace kivsim {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace kivsim
