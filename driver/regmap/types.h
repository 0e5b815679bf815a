// The register map's vocabulary: the register spaces as kivsim names them,
// how a register may be read, the index/data pairs, the driver's tasks, and
// the records the map is written in (blocks, rows, fields). Freestanding
// C++20 (only <stdint.h> and <stddef.h>, no exceptions, heap or static
// constructors), so host tools and EFI applications include it alike.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kiv::regmap {

// Register spaces. kivsim's names add the access width to the first three
// ("mem32", "io8", "pci16"); the others have one access width each. Every
// space is addressed in bytes: a 32-bit register at 0x54 ends at 0x57.
enum class Space : uint8_t {
    Mem,      // physical memory ("memN")
    Io,       // I/O ports ("ioN")
    Pci,      // PCI configuration: bus << 24 | device << 19 | function << 16 | register ("pciN")
    Smn,      // a die's system-management network, through its host bridge ("smn", BUS:ADDRESS)
    Bridge,   // the internal bridge behind 0xCD8/0xCDC, by index ("bridge")
    Bridge0,  // the bridge's type-0 registers, selected at its index 0x30 ("bridge0")
    Bridge2,  // the bridge's type-2 registers, selected at its index 0x40000038 ("bridge2")
    Pm,       // the PM registers behind 0xCD6/0xCD7 ("pm")
    Irq,      // the interrupt-routing registers behind 0xC00/0xC01 ("irq")
    SpiExt,   // the SPI controller's extended registers behind 0xFEC1001E/0xFEC1001F ("spiext")
};
inline constexpr size_t kSpaceCount = 10;

// How a register may be read by a tool that must not disturb the platform.
enum class ReadMode : uint8_t {
    // One read at the register's width, with no side effect. Status bits
    // that clear when a one is written still read without change.
    Plain,
    // Only through the space's index/data pair: the read writes the index.
    IndexData,
    // Not at all: a read has a side effect (it takes a byte from a FIFO,
    // clears status, trips a debugger's breakpoint), or the port is
    // write-only and a read returns something other than what was written.
    Never,
};

// The index/data pairs through which whole spaces are reached.
enum class Pair : uint8_t {
    None,
    Smn,          // host bridge 0xB8 / 0xBC of the die's bus
    Pm,           // ports 0xCD6 / 0xCD7
    Irq,          // ports 0xC00 / 0xC01
    Bridge,       // ports 0xCD8 / 0xCDC
    BridgeType0,  // bridge indexes 0x30 / 0x34, themselves through Bridge
    BridgeType2,  // bridge indexes 0x40000038 / 0x4000003C, through Bridge
    SpiExt,       // SPI controller 0xFEC1001E / 0xFEC1001F
    PciConfig,    // ports 0xCF8 / 0xCFC
};

struct PairInfo {
    Pair pair;
    const char* name;
    Space indexSpace;
    uint64_t indexAddress;
    uint8_t indexWidth;  // bits
    Space dataSpace;
    uint64_t dataAddress;
    uint8_t dataWidth;
    Space reaches;
    // How the driver uses the pair, which is the only way a reader may.
    const char* use;
};

// The tasks (and services) that write registers, as a set of bits.
using TaskSet = uint32_t;

struct Task {
    TaskSet bit;
    // The driver function that makes the writes.
    const char* function;
    // The post code whose context the trace stamps on the task's writes;
    // 0: the task runs in whatever context calls it.
    uint16_t postCode;
    // The post code is the task's own, and its context is the task's name.
    bool announces;
    // The name of a task that announces no post code of its own.
    const char* name;
};

// A field of the configuration record (KivDataBlock). For a register that
// repeats (a row with a count), `stride` is the distance between the
// elements that feed consecutive instances and a '#' in the name stands
// for the instance.
struct RecordRef {
    const char* name = nullptr;
    uint16_t offset = 0;
    uint16_t size = 0;
    uint16_t stride = 0;
};

// One register, or `count` registers of one kind `stride` bytes apart (the
// instances; a '#' in the name stands for the instance number).
struct Row {
    Space space;
    uint64_t address;
    uint8_t width;  // bits: 8, 16, 32 or 64
    // Null: the register has no name of its own; the block and the tasks
    // that write it describe it.
    const char* name;
    TaskSet writers;
    ReadMode read;
    uint16_t count = 1;
    uint32_t stride = 0;
    // Only an access of exactly this width at this address reaches the
    // register (CONFIG_ADDRESS at 0xCF8); narrower accesses reach others.
    bool exact = false;
    // Where the register lives or why it reads the way it does.
    const char* note = nullptr;

    constexpr Row Times(uint16_t n, uint32_t step) const {
        Row r = *this;
        r.count = n;
        r.stride = step;
        return r;
    }
    constexpr Row Never(const char* why) const {
        Row r = *this;
        r.read = ReadMode::Never;
        r.note = why;
        return r;
    }
    constexpr Row With(const char* text) const {
        Row r = *this;
        r.note = text;
        return r;
    }
    constexpr Row Exact() const {
        Row r = *this;
        r.exact = true;
        return r;
    }
};

// A bit range of a register (msb down to lsb), with the record field that
// feeds it where the driver takes the bits from the configuration record.
struct Field {
    Space space;
    uint64_t address;  // the register's, or its first instance's
    uint8_t msb;
    uint8_t lsb;
    const char* name;
    RecordRef record = {};
    int16_t instance = -1;  // -1: every instance

    constexpr Field Of(int16_t n) const {
        Field f = *this;
        f.instance = n;
        return f;
    }
};

// A register block: an address range of a space with the tasks that write
// in it. Blocks nest; an address belongs to the smallest block holding it.
struct Block {
    Space space;
    uint64_t first;
    uint64_t last;  // inclusive
    const char* name;
    TaskSet writers;
    const char* note = nullptr;
};

}  // namespace kiv::regmap
