#include "kivdump/reading.h"

#include "hw/access.h"

namespace kiv::dump {
namespace {

using regmap::PairInfo;
using regmap::Space;

constexpr AccessWidth WidthCode(uint32_t bits) {
    return bits == 8 ? kWidth8 : bits == 16 ? kWidth16 : kWidth32;
}

constexpr uint32_t Mask(uint32_t bits) {
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// Memory, ports and PCI configuration: one access at the width.
uint32_t DirectRead(Space space, uint64_t address, uint32_t bits) {
    uint32_t value = 0;
    switch (space) {
        case Space::Mem:
            MemRead(WidthCode(bits), address, &value);
            break;
        case Space::Io:
            IoRead(WidthCode(bits), static_cast<uint16_t>(address), &value);
            break;
        case Space::Pci:
            PciRead(static_cast<uint32_t>(address), WidthCode(bits), &value);
            break;
        default:
            break;
    }
    return value & Mask(bits);
}

// Only index registers are ever written, at their widths: 8 or 32 bits
// (MapIsReadable).
void DirectWrite(Space space, uint64_t address, uint32_t bits, uint32_t value) {
    switch (space) {
        case Space::Mem:
            MemWrite(WidthCode(bits), address, &value);
            break;
        case Space::Io:
            IoWrite(WidthCode(bits), static_cast<uint16_t>(address), &value);
            break;
        case Space::Pci: {
            const uint64_t offset = PciAddressToWindowOffset(static_cast<uint32_t>(address));
            if (bits == 8) {
                PciWindowWrite8(offset, static_cast<uint8_t>(value));
            } else {
                PciWindowWrite32(offset, value);
            }
            break;
        }
        default:
            break;
    }
}

const PairInfo* PairFor(Space space) {
    return regmap::FindPair(regmap::PairOf(space));
}

uint32_t Read(Space space, uint64_t address, uint32_t bits);
void Write(Space space, uint64_t address, uint32_t bits, uint32_t value);

// The index of a pair as it was, put back once the access is done.
class SavedIndex {
  public:
    explicit SavedIndex(const PairInfo& pair)
        : pair_(pair), value_(Read(pair.indexSpace, pair.indexAddress, pair.indexWidth)) {}
    ~SavedIndex() { Write(pair_.indexSpace, pair_.indexAddress, pair_.indexWidth, value_); }
    SavedIndex(const SavedIndex&) = delete;
    SavedIndex& operator=(const SavedIndex&) = delete;

    void Select(uint64_t number) {
        Write(pair_.indexSpace, pair_.indexAddress, pair_.indexWidth,
              static_cast<uint32_t>(number) & Mask(pair_.indexWidth));
    }

  private:
    const PairInfo& pair_;
    uint32_t value_;
};

uint32_t Read(Space space, uint64_t address, uint32_t bits) {
    const PairInfo* pair = PairFor(space);
    if (pair == nullptr) return DirectRead(space, address, bits);
    SavedIndex index(*pair);
    const uint32_t dataBytes = pair->dataWidth / 8;
    const uint32_t bytes = bits / 8;
    if (bytes <= dataBytes) {
        // One index for the data register's width: a byte of an SMN
        // register is read at 0xBC plus the byte's place in it.
        const uint32_t within = static_cast<uint32_t>(address % dataBytes);
        index.Select(address - within);
        return Read(pair->dataSpace, pair->dataAddress + within, bits);
    }
    // A register wider than the data port takes consecutive numbers,
    // lowest first, each with its own index write.
    uint32_t value = 0;
    for (uint32_t done = 0; done < bytes; done += dataBytes) {
        index.Select(address + done);
        value |= Read(pair->dataSpace, pair->dataAddress, pair->dataWidth) << (8 * done);
    }
    return value;
}

// A write through a pair happens only for the select register of the
// bridge's nested pairs, which is itself an index.
void Write(Space space, uint64_t address, uint32_t bits, uint32_t value) {
    const PairInfo* pair = PairFor(space);
    if (pair == nullptr) {
        DirectWrite(space, address, bits, value);
        return;
    }
    SavedIndex index(*pair);
    index.Select(address);
    Write(pair->dataSpace, pair->dataAddress, pair->dataWidth, value);
}

}  // namespace

uint64_t RegisterRead(Space space, uint64_t address, uint32_t bits) {
    return Read(space, address, bits);
}

uint32_t ForEachReadable(RegisterVisit visit, void* context) {
    uint32_t count = 0;
    for (const regmap::Row& row : regmap::kRows) {
        if (!Readable(row)) continue;
        for (uint32_t i = 0; i < row.count; ++i) {
            visit(context, {&row, i, regmap::InstanceAddress(row, i)});
            ++count;
        }
    }
    return count;
}

uint32_t NeverReadCount() {
    uint32_t count = 0;
    for (const regmap::Row& row : regmap::kRows) {
        if (!Readable(row)) count += row.count;
    }
    return count;
}

}  // namespace kiv::dump
