#include "hw/access.h"

#include "hw/cpu.h"
#include "hw/processor.h"

namespace kiv {
namespace {

// Access size in bytes for a width code, 0 for an unsupported one. The
// primitives admit 1, 2, 3 and the same codes with bit 7 set.
constexpr unsigned WidthBytes(AccessWidth width) {
    switch (width) {
        case 0x01:
        case 0x81:
            return 1;
        case 0x02:
        case 0x82:
            return 2;
        case 0x03:
        case 0x83:
            return 4;
        default:
            return 0;
    }
}

// The MMIO primitives decode the low seven bits of the code, which admits
// exactly the same six codes.
constexpr unsigned MmioWidthBytes(AccessWidth width) {
    switch (width & 0x7F) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 4;
        default:
            return 0;
    }
}

// An item of 1, 2 or 4 bytes, copied at its own width (no call for a copy
// of a length known only at run time).
uint32_t LoadItem(const void* buffer, unsigned bytes) {
    switch (bytes) {
        case 1: {
            uint8_t v = 0;
            __builtin_memcpy(&v, buffer, 1);
            return v;
        }
        case 2: {
            uint16_t v = 0;
            __builtin_memcpy(&v, buffer, 2);
            return v;
        }
        default: {
            uint32_t v = 0;
            __builtin_memcpy(&v, buffer, 4);
            return v;
        }
    }
}

void StoreItem(void* buffer, unsigned bytes, uint32_t value) {
    switch (bytes) {
        case 1: {
            const uint8_t v = static_cast<uint8_t>(value);
            __builtin_memcpy(buffer, &v, 1);
            return;
        }
        case 2: {
            const uint16_t v = static_cast<uint16_t>(value);
            __builtin_memcpy(buffer, &v, 2);
            return;
        }
        default:
            __builtin_memcpy(buffer, &value, 4);
            return;
    }
}

uint32_t PhysLoad(unsigned bytes, uint64_t address) {
    switch (bytes) {
        case 1:
            return cpu::Load8(address);
        case 2:
            return cpu::Load16(address);
        // Stands for four bytes; a size of 0 has been turned away by the caller.
        default:
            return cpu::Load32(address);
    }
}

void PhysStore(unsigned bytes, uint64_t address, uint32_t value) {
    switch (bytes) {
        case 1:
            cpu::Store8(address, static_cast<uint8_t>(value));
            break;
        case 2:
            cpu::Store16(address, static_cast<uint16_t>(value));
            break;
        default:
            cpu::Store32(address, value);
            break;
    }
}

// One item between physical memory and a buffer; a zero size (an
// unsupported width) stops with the caller's code instead.
void CopyFromPhys(unsigned bytes, uint64_t address, void* buffer, uint32_t stopCode) {
    if (bytes == 0) {
        FatalStop(stopCode);
        // FatalStop can come back once released. Without this return, a size of 0 would fall into
        // PhysLoad's default case and read four bytes.
        return;
    }
    StoreItem(buffer, bytes, PhysLoad(bytes, address));
}

void CopyToPhys(unsigned bytes, uint64_t address, const void* buffer, uint32_t stopCode) {
    if (bytes == 0) {
        FatalStop(stopCode);
        return;
    }
    PhysStore(bytes, address, LoadItem(buffer, bytes));
}

// Loads the set and clear masks of a read-modify-write at the access width,
// zero-extended. Returns false after the stop for an unsupported width.
bool LoadMasks(AccessWidth width, const void* first, const void* second, uint32_t* firstOut,
               uint32_t* secondOut) {
    // PciRmw sends its AND and OR masks through here too, so what first and second mean is up to
    // the caller.
    const unsigned bytes = WidthBytes(width);
    if (bytes == 0) {
        FatalStop(kStopMaskLoad);
        return false;
    }
    *firstOut = LoadItem(first, bytes);
    *secondOut = LoadItem(second, bytes);
    return true;
}

constexpr uint64_t SmnIndex(uint32_t bus) {
    return (uint64_t{bus} << 20) + KIV_HOST_BRIDGE_SMN_INDEX;
}
constexpr uint64_t SmnData(uint32_t bus) {
    return (uint64_t{bus} << 20) + KIV_HOST_BRIDGE_SMN_DATA;
}

}  // namespace

void IoRead(AccessWidth width, uint16_t port, void* buffer) {
    switch (WidthBytes(width)) {
        case 1:
            StoreItem(buffer, 1, cpu::In8(port));
            break;
        case 2:
            StoreItem(buffer, 2, cpu::In16(port));
            break;
        case 4:
            StoreItem(buffer, 4, cpu::In32(port));
            break;
        default:
            FatalStop(kStopIoRead);
            break;
    }
}

uint32_t IoRead32(uint16_t port) {
    return cpu::In32(port);
}

void IoWrite(AccessWidth width, uint16_t port, const void* buffer) {
    switch (WidthBytes(width)) {
        case 1:
            cpu::Out8(port, static_cast<uint8_t>(LoadItem(buffer, 1)));
            break;
        case 2:
            cpu::Out16(port, static_cast<uint16_t>(LoadItem(buffer, 2)));
            break;
        case 4:
            cpu::Out32(port, LoadItem(buffer, 4));
            break;
        default:
            FatalStop(kStopIoWrite);
            break;
    }
}

void MemRead(AccessWidth width, uint64_t address, void* buffer) {
    CopyFromPhys(WidthBytes(width), address, buffer, kStopMemRead);
}

void MemWrite(AccessWidth width, uint64_t address, const void* buffer) {
    CopyToPhys(WidthBytes(width), address, buffer, kStopMemWrite);
}

// The second mask names the bits to clear, the opposite of the AND masks used by MmioRmw and
// PciRmw. Setting comes last, so a bit in both masks ends up set: 0x0F with clear 0x03 and set
// 0x10 becomes 0x1C.
void MemRmw(AccessWidth width, uint64_t address, const void* setBits, const void* clearBits) {
    uint32_t set = 0;
    uint32_t clear = 0;
    LoadMasks(width, setBits, clearBits, &set, &clear);
    // With an unsupported width each later step stops with its own code and,
    // if released, leaves the register untouched.
    uint32_t value = 0;
    MemRead(width, address, &value);
    value = (value & ~clear) | set;
    MemWrite(width, address, &value);
}

uint8_t MemRead8(uint64_t address) {
    uint8_t value = 0;
    MemRead(kWidth8, address, &value);
    return value;
}

uint32_t MemRead32(uint64_t address) {
    uint32_t value = 0;
    MemRead(kWidth32, address, &value);
    return value;
}

void MemWrite8(uint64_t address, uint8_t value) {
    MemWrite(kWidth8, address, &value);
}

void MemWrite32(uint64_t address, uint32_t value) {
    MemWrite(kWidth32, address, &value);
}

void MmioRead(uint32_t address, AccessWidth width, void* buffer) {
    CopyFromPhys(MmioWidthBytes(width), address, buffer, kStopMmioRead);
}

void MmioWrite(uint32_t address, AccessWidth width, const void* buffer) {
    CopyToPhys(MmioWidthBytes(width), address, buffer, kStopMmioWrite);
}

// The AND mask names the bits to keep. At widths below 32 bits, only the low part of both masks
// reaches the register.
void MmioRmw(uint32_t address, AccessWidth width, uint32_t andMask, uint32_t orMask) {
    uint32_t work = 0;
    MmioRead(address, width, &work);
    work = (work & andMask) | orMask;
    MmioWrite(address, width, &work);
    uint32_t readBack = 0;
    // The value is dropped; the read is there to push the write out to the device before the
    // function returns.
    MmioRead(address, width, &readBack);
}

// The offset is bus << 20, device and function << 12, plus the register. It is added to the base
// without a range check.
uint8_t PciWindowRead8(uint64_t offset) {
    return cpu::Load8(kPciExpressBase + offset);
}
uint16_t PciWindowRead16(uint64_t offset) {
    return cpu::Load16(kPciExpressBase + offset);
}
uint32_t PciWindowRead32(uint64_t offset) {
    return cpu::Load32(kPciExpressBase + offset);
}

// Returns the value handed in, not one read back, so bits the device ignores still show as
// written.
uint8_t PciWindowWrite8(uint64_t offset, uint8_t value) {
    cpu::Store8(kPciExpressBase + offset, value);
    return value;
}

uint32_t PciWindowWrite32(uint64_t offset, uint32_t value) {
    cpu::Store32(kPciExpressBase + offset, value);
    return value;
}

uint8_t PciWindowRmw8(uint64_t offset, uint8_t andMask, uint8_t orMask) {
    const uint8_t value = static_cast<uint8_t>((PciWindowRead8(offset) & andMask) | orMask);
    return PciWindowWrite8(offset, value);
}

uint16_t PciWindowRmw16(uint64_t offset, uint16_t andMask, uint16_t orMask) {
    const uint16_t value = static_cast<uint16_t>((PciWindowRead16(offset) & andMask) | orMask);
    cpu::Store16(kPciExpressBase + offset, value);
    return value;
}

uint32_t PciWindowRmw32(uint64_t offset, uint32_t andMask, uint32_t orMask) {
    return PciWindowWrite32(offset, (PciWindowRead32(offset) & andMask) | orMask);
}

void PciRead(uint32_t pciAddress, AccessWidth width, void* buffer) {
    const uint64_t offset = PciAddressToWindowOffset(pciAddress);
    switch (WidthBytes(width)) {
        case 1:
            StoreItem(buffer, 1, PciWindowRead8(offset));
            break;
        case 2:
            StoreItem(buffer, 2, PciWindowRead16(offset));
            break;
        case 4:
            StoreItem(buffer, 4, PciWindowRead32(offset));
            break;
        default:
            break;  // silently nothing
    }
}

void PciRmw(uint32_t pciAddress, AccessWidth width, uint32_t andMask, uint32_t orMask) {
    uint32_t andValue = 0;
    uint32_t orValue = 0;
    // Leaving here matters if the stop is released: both masks would still be 0, and the default
    // case below would write 0 to the whole 32-bit register.
    if (!LoadMasks(width, &andMask, &orMask, &andValue, &orValue)) return;
    const uint64_t offset = PciAddressToWindowOffset(pciAddress);
    switch (WidthBytes(width)) {
        case 1:
            PciWindowRmw8(offset, static_cast<uint8_t>(andValue), static_cast<uint8_t>(orValue));
            break;
        case 2:
            PciWindowRmw16(offset, static_cast<uint16_t>(andValue), static_cast<uint16_t>(orValue));
            break;
        // Only a width of four bytes gets here, as LoadMasks has refused unsupported codes.
        default:
            PciWindowRmw32(offset, andValue, orValue);
            break;
    }
}

void SmnRead(uint32_t bus, uint32_t smnAddress, uint32_t* value) {
    PciWindowWrite32(SmnIndex(bus), smnAddress);
    *value = PciWindowRead32(SmnData(bus));
}

void SmnWrite(uint32_t bus, uint32_t smnAddress, const uint32_t* value) {
    PciWindowWrite32(SmnIndex(bus), smnAddress);
    PciWindowWrite32(SmnData(bus), *value);
}

// The index register is written twice, once for the read and once for the write, so the write does
// not rely on the index left by the read.
void SmnRmw(uint32_t bus, uint32_t smnAddress, uint32_t andMask, uint32_t orMask) {
    uint32_t value = 0;
    SmnRead(bus, smnAddress, &value);
    value = (value & andMask) | orMask;
    SmnWrite(bus, smnAddress, &value);
}

void SmnRead8(uint32_t bus, uint32_t smnAddress, uint8_t* value) {
    // The index takes a four-byte aligned address, and the low two bits pick the byte within the
    // data register. Address 0x16D80122 selects 0x16D80120 and reads at 0xBC + 2.
    PciWindowWrite32(SmnIndex(bus), smnAddress & ~3u);
    *value = PciWindowRead8(SmnData(bus) + (smnAddress & 3));
}

void SmnWrite8(uint32_t bus, uint32_t smnAddress, const uint8_t* value) {
    PciWindowWrite32(SmnIndex(bus), smnAddress & ~3u);
    // A one-byte store, so the neighbouring bytes of the SMN register are not part of the write.
    PciWindowWrite8(SmnData(bus) + (smnAddress & 3), *value);
}

void SmnRmw8(uint32_t bus, uint32_t smnAddress, uint8_t andMask, uint8_t orMask) {
    uint8_t value = 0;
    SmnRead8(bus, smnAddress, &value);
    value = static_cast<uint8_t>((value & andMask) | orMask);
    SmnWrite8(bus, smnAddress, &value);
}

void AcpiMmioTableProgram(const uint8_t* table) {
    if (table == nullptr) return;
    const AcpiMmioTableEntry& signature = kAcpiMmioTableSignature;
    if (table[0] != signature.at.block || table[1] != signature.at.reg ||
        table[2] != signature.andMask || table[3] != signature.orMask) {
        return;
    }
    const uint8_t* entry = table + 4;
    for (uint32_t n = 0; n < kAcpiMmioTableMaxEntries && entry[0] < kAcpiMmioTableEnd;
         ++n, entry += 4) {
        const uint8_t set = entry[3];
        const uint8_t clear = static_cast<uint8_t>(~entry[2]);
        MemRmw(kWidth8, kAcpiMmioBase | uint32_t{entry[0]} << 8 | entry[1], &set, &clear);
    }
}

void PciTableProgram(const uint8_t* table, uint16_t count) {
    uint32_t bus = table[0];
    uint32_t devfn = table[1];
    uint16_t counter = 1;
    if (count <= 1) return;
    const uint16_t limit = count > 255 ? 255 : count;
    const uint8_t* unit = table + 3;
    while (counter < limit) {
        if (unit[0] == kPciTableMarker.reg && unit[1] == kPciTableMarker.andMask &&
            unit[2] == kPciTableMarker.orMask) {
            bus = unit[3];
            devfn = unit[4];
            unit += 6;
            counter += 2;
        } else {
            PciWindowRmw8(uint64_t{bus} << 20 | uint64_t{devfn} << 12 | unit[0], unit[1], unit[2]);
            unit += 3;
            counter += 1;
        }
    }
}

void* MemCopy(void* destination, const void* source, uint64_t length) {
    auto* dst = static_cast<uint8_t*>(destination);
    const auto* src = static_cast<const uint8_t*>(source);
    // Returning on a zero length also keeps length - 1 below from wrapping around.
    if (length == 0 || dst == src) return destination;
    // Copying forwards is right unless the destination starts inside the source, after its first
    // byte.
    if (src >= dst || dst > src + (length - 1)) {
        for (uint64_t i = 0; i < length / 8; ++i) {
            uint64_t quad;
            __builtin_memcpy(&quad, src, 8);
            __builtin_memcpy(dst, &quad, 8);
            src += 8;
            dst += 8;
        }
        for (uint64_t i = 0; i < length % 8; ++i)
            *dst++ = *src++;
    } else {
        // Goes from the end so that source bytes are read before they are overwritten. Moving 4
        // bytes from 100 to 102 copies 103 to 105 first and 100 to 102 last.
        for (uint64_t i = length; i > 0; --i)
            dst[i - 1] = src[i - 1];
    }
    return destination;
}

}  // namespace kiv
