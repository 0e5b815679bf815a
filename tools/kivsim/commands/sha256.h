// SHA-256 (FIPS 180-4, 6.2) of a run of bytes, as 64 lowercase hex digits:
// what sha256sum prints for the same bytes. Shard manifests carry it to tell
// one board file and one input set from another.
#pragma once

#include <string>
#include <string_view>

namespace kivsim {

std::string Sha256Hex(std::string_view bytes);

}  // namespace kivsim
