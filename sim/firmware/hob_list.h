// Builds a HOB list as the earlier boot phase leaves it: a PHIT HOB, the
// GUID-extension HOBs in the order given, the end HOB.
#pragma once

#include <cstdint>
#include <vector>

#include "firmware/firmware.h"

namespace sim {

class HobListBuilder {
  public:
    // A GUID-extension HOB; its length is rounded up to a multiple of 8.
    HobListBuilder& AddGuidHob(const efi::Guid& guid, const std::vector<uint8_t>& data);
    // Raw HOB bytes, for lists that are not well formed.
    HobListBuilder& AddRaw(const std::vector<uint8_t>& bytes);
    // The list's bytes, starting with the PHIT HOB.
    std::vector<uint8_t> Bytes() const;
    // Places the list in platform memory and installs it as the
    // configuration-table entry with the HOB-list GUID; returns its address.
    uint8_t* Install(Firmware& firmware) const;

  private:
    std::vector<std::vector<uint8_t>> hobs_;
};

// The data of a HeapHob: the 16-byte hand-over header and the contents.
std::vector<uint8_t> HeapHandOverData(uint32_t handle, uint8_t memory_kind, uint8_t import_flag,
                                      const std::vector<uint8_t>& contents,
                                      uint32_t signature = 0x50414548);

}  // namespace sim
