// The configuration record's named fields (reserved runs left out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct DataBlockField {
    const char* name;
    size_t offset;
    size_t width;
};

const std::vector<DataBlockField>& DataBlockFields();

}  // namespace sim
