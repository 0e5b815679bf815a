// Names, offsets and widths of the configuration record's fields, for
// reports: expanded from the record's own layout list.
#include "board/data_block_fields.h"

#include <cstddef>

#include "kiv/data_block.h"

namespace sim {

const std::vector<DataBlockField>& DataBlockFields() {
#define KIV_FIELD_ROW(type, name, extent, offset) {#name, offset, sizeof(kiv::KivDataBlock::name)},
#define KIV_RESERVED_ROW(offset, length)
    static const std::vector<DataBlockField> kFields = {
        KIV_DATA_BLOCK_LAYOUT(KIV_FIELD_ROW, KIV_RESERVED_ROW)};
#undef KIV_FIELD_ROW
#undef KIV_RESERVED_ROW
    return kFields;
}

}  // namespace sim
