// kivsim's version and what identifies its build: defined in the source
// CMake generates from version.cpp.in, the one source a new commit changes.
#pragma once

namespace kivsim {

extern const char* const kKivsimVersion;  // kivsim's own version
extern const char* const kDriverVersion;  // the driver's release
extern const unsigned kBuildNumber;       // the commits up to the build's commit
// `git describe --always --tags --dirty` at the build's commit, "unknown"
// without git.
extern const char* const kVersionDescribe;

}  // namespace kivsim
