/*
 * Turns a broken-rule value into its short name or its one-sentence description. Both lookups
 * index a single constant table directly by the enum's numeric value, with no search, so row order
 * matters; compile-time checks hold the table to that order.
 */
#include "machine/rules.h"

namespace sim {
namespace {

struct RuleInfo {
    Rule rule;
    std::string_view name;
    std::string_view text;
};

// The array size is deduced from the rows, and a row's position must equal its rule's value:
// FlashWriteWithoutLatch is 2, so it is the third row.
constexpr RuleInfo kRules[] = {
    {Rule::SataWriteLocked, "sata-write-locked",
     "SATA controller register written while the write unlock (SMN 0x03101800 bit 0) is clear"},
    {Rule::SataUnlockLeftSet, "sata-unlock-left-set",
     "task ended with the SATA write unlock (SMN 0x03101800 bit 0) still set"},
    {Rule::FlashWriteWithoutLatch, "flash-write-without-latch",
     "flash program, erase or status write without the write-enable latch set"},
    {Rule::SpiExtendedWithoutIndex, "spi-extended-without-index",
     "SPI extended register written (0xFEC1001F) without its index (0xFEC1001E)"},
    {Rule::SpiFifoWithoutReset, "spi-fifo-without-reset",
     "SPI FIFO used without its pointer reset (control bit 20) since the last command"},
    {Rule::SpiReadModeUngated, "spi-read-mode-ungated",
     "SPI read mode changed while 0xFED80169 bit 3 is clear"},
    {Rule::BridgeDataWithoutIndex, "bridge-data-without-index",
     "internal bridge data port 0xCDC used while the index port 0xCD8 holds 0"},
    {Rule::BridgeIndirectWithoutRegister, "bridge-indirect-without-register",
     "internal bridge indirect data used before its register number was written"},
    {Rule::SmnDataWithoutIndex, "smn-data-without-index",
     "SMN data register (0xBC) used before its index register (0xB8) was written"},
    {Rule::PciConfigDataWithoutAddress, "pci-config-data-without-address",
     "PCI configuration data port 0xCFC used without an enabled address in 0xCF8"},
    {Rule::IndexedDataWithoutIndex, "indexed-data-without-index",
     "data port of 0xCD6/0xCD7 or 0xC00/0xC01 used before its index was written"},
};
// A rule counted in kRuleCount but given no row stops the build here, so an index below kRuleCount
// stays inside the table.
static_assert(sizeof(kRules) / sizeof(kRules[0]) == kRuleCount);

constexpr bool InOrder() {
    for (unsigned i = 0; i < kRuleCount; ++i) {
        // Two swapped rows would keep the count right yet give each rule the other's text; this
        // comparison catches that.
        if (static_cast<unsigned>(kRules[i].rule) != i) return false;
    }
    return true;
}
static_assert(InOrder(), "kRules is indexed by Rule");

}  // namespace

std::string_view RuleName(Rule rule) {
    const auto i = static_cast<unsigned>(rule);
    // A value cast from outside the enum's range yields "?" instead of reading past the table. The
    // views point at string literals, so callers may keep them.
    return i < kRuleCount ? kRules[i].name : "?";
}

std::string_view RuleText(Rule rule) {
    const auto i = static_cast<unsigned>(rule);
    return i < kRuleCount ? kRules[i].text : "?";
}

}  // namespace sim
