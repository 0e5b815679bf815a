// The internal bridge's register space behind 0xCD8 (index, 32 bits) and
// 0xCDC (data). Indexes 0x30/0x34 and 0x40000038/0x4000003C are the two
// indirect paths: the first of each pair selects a register of its own set,
// the second is that register's data. With a machine, the data port used
// while the index holds 0 (every bridge access parks it there), and an
// indirect data index used before its register number was written, are
// recorded as broken rules.
#pragma once

#include <cstdint>
#include <map>

#include "machine/machine.h"

namespace sim {

class InternalBridge : public Device {
  public:
    enum class Space { Direct, Indirect0, Indirect2 };
    explicit InternalBridge(Machine* machine = nullptr) : machine_(machine) {}

    uint64_t Read(uint64_t offset, unsigned size) override;
    void Write(uint64_t offset, unsigned size, uint64_t value) override;

    uint32_t Index() const { return index_; }
    uint32_t Register(Space space, uint32_t reg) const;
    void SetRegister(Space space, uint32_t reg, uint32_t value);
    const std::map<uint32_t, uint32_t>& Registers(Space space) const;
    // The value of a register nothing has written (power-on contents).
    void SetPowerOn(uint32_t value) { power_on_ = value; }

  private:
    uint32_t& Data();
    void CheckIndex(uint64_t value);

    Machine* machine_;
    bool type0_register_written_ = false;
    bool type2_register_written_ = false;
    uint32_t index_ = 0;
    uint32_t power_on_ = 0;
    std::map<uint32_t, uint32_t> direct_, indirect0_, indirect2_;
};

}  // namespace sim
