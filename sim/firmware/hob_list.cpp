/*
 * Assembles a HOB list in host memory and publishes it to a firmware. The builder collects
 * finished HOBs in call order; Bytes puts the PHIT before them and the end HOB after them, and
 * Install copies the result into the arena and registers its address. HeapHandOverData makes a
 * payload that can be passed to AddGuidHob.
 */
#include "firmware/hob_list.h"

#include <cstring>

#include "kiv/guids.h"

namespace sim {
namespace {

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    std::memcpy(&v[at], &x, 2);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    std::memcpy(&v[at], &x, 4);
}

}  // namespace

HobListBuilder& HobListBuilder::AddGuidHob(const efi::Guid& guid,
                                           const std::vector<uint8_t>& data) {
    // The 24 bytes are the 8-byte HOB header and the GUID. For 5 data bytes, 24 + 5 + 7 = 36 is
    // rounded down to 32, leaving 3 zero bytes of padding.
    const size_t length = (24 + data.size() + 7) & ~size_t{7};
    std::vector<uint8_t> hob(length, 0);
    Put16(hob, 0, 0x0004);
    Put16(hob, 2, static_cast<uint16_t>(length));
    std::memcpy(&hob[8], &guid, 16);
    if (!data.empty()) std::memcpy(&hob[24], data.data(), data.size());
    hobs_.push_back(std::move(hob));
    return *this;
}

// The bytes are neither padded nor checked, so the next HOB starts right where they end.
HobListBuilder& HobListBuilder::AddRaw(const std::vector<uint8_t>& bytes) {
    hobs_.push_back(bytes);
    return *this;
}

std::vector<uint8_t> HobListBuilder::Bytes() const {
    // PHIT: header, version, boot mode, five 64-bit memory bounds.
    std::vector<uint8_t> list(56, 0);
    // Fields not written here stay zero, the boot mode and memory bounds among them.
    Put16(list, 0, 0x0001);
    Put16(list, 2, 56);
    Put32(list, 8, 9);  // version
    for (const auto& hob : hobs_)
        list.insert(list.end(), hob.begin(), hob.end());
    std::vector<uint8_t> end(8, 0);
    Put16(end, 0, 0xFFFF);
    Put16(end, 2, 8);
    list.insert(list.end(), end.begin(), end.end());
    return list;
}

uint8_t* HobListBuilder::Install(Firmware& firmware) const {
    const std::vector<uint8_t> bytes = Bytes();
    uint8_t* at = firmware.ReserveMemory(bytes.size());
    std::memcpy(at, bytes.data(), bytes.size());
    firmware.AddConfigurationTable(kiv::efi::kHobListGuid, at);
    return at;
}

// The size at offset 8 counts the contents alone, without the 16 header bytes. Bytes 14 and 15
// stay zero.
std::vector<uint8_t> HeapHandOverData(uint32_t handle, uint8_t memory_kind, uint8_t import_flag,
                                      const std::vector<uint8_t>& contents, uint32_t signature) {
    std::vector<uint8_t> data(16, 0);
    Put32(data, 0, signature);
    Put32(data, 4, handle);
    Put32(data, 8, static_cast<uint32_t>(contents.size()));
    data[12] = memory_kind;
    data[13] = import_flag;
    data.insert(data.end(), contents.begin(), contents.end());
    return data;
}

}  // namespace sim
