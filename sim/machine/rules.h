// The ordering rules of the hardware that the simulated platform checks.
// A device model that sees one broken records it on the machine
// (Machine::Violate), the way an access to open bus is recorded as stray:
// the access itself still does what the model does with it, and the tests,
// the fuzz harness and kivsim look at the record afterwards.
#pragma once

#include <cstdint>
#include <string_view>

namespace sim {

enum class Rule : uint8_t {
    // SATA: a controller register (SMN 0x03100000-0x03101FFF of bus 0)
    // written while the write unlock, bit 0 of SMN 0x03101800, is clear.
    SataWriteLocked,
    // SATA: a task ended (the next task announced itself on port 0x80, or
    // the run finished) with the write unlock it had set still set.
    SataUnlockLeftSet,
    // Flash: program, sector erase, status write or configuration write
    // sent while the part's write-enable latch is clear.
    FlashWriteWithoutLatch,
    // SPI controller: extended data register 0xFEC1001F written without an
    // index written to 0xFEC1001E for it.
    SpiExtendedWithoutIndex,
    // SPI controller: the FIFO filled or read back without bit 20 of the
    // control word set since the last command ran.
    SpiFifoWithoutReset,
    // SPI controller: the read-mode bits (18, 29, 30) of the control word
    // changed while bit 3 of 0xFED80169 is clear.
    SpiReadModeUngated,
    // Internal bridge: data port 0xCDC used while index port 0xCD8 holds 0,
    // as every bridge access leaves it, or as it powers on.
    BridgeDataWithoutIndex,
    // Internal bridge: indirect data (index 0x34 or 0x4000003C) used before
    // its register number (index 0x30 or 0x40000038) was written.
    BridgeIndirectWithoutRegister,
    // SMN: a host bridge's data register (0xBC) used before its index
    // register (0xB8) was written.
    SmnDataWithoutIndex,
    // PCI configuration ports: data port 0xCFC used while the address
    // register 0xCF8 does not have its enable bit (31) set.
    PciConfigDataWithoutAddress,
    // Index/data pairs 0xCD6/0xCD7 and 0xC00/0xC01: the data port used
    // before the index port was written.
    IndexedDataWithoutIndex,
};

inline constexpr unsigned kRuleCount = static_cast<unsigned>(Rule::IndexedDataWithoutIndex) + 1;

// Short name for reports ("sata-write-locked") and one line of text.
std::string_view RuleName(Rule rule);
std::string_view RuleText(Rule rule);

// One broken rule: when, in which phase or task, at which register (SMN
// address, port or physical address) and with which value (written, or
// read).
struct Violation {
    uint64_t time_ns = 0;
    uint32_t context = 0;  // index into Machine::ContextNames()
    Rule rule = Rule::SataWriteLocked;
    uint64_t address = 0;
    uint64_t value = 0;
};

}  // namespace sim
