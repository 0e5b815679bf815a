// Small port devices: index/data register pairs and the keyboard
// controller's command port, whose reset command ends the run.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace sim {

// An 8-bit index port followed by an 8-bit data port selecting one of 256
// byte registers (the PM pair 0xCD6/0xCD7, the routing pair 0xC00/0xC01).
// With a machine, the data port used before the index port was ever written
// is recorded as a broken rule.
class IndexedPorts : public Device {
  public:
    explicit IndexedPorts(Machine* machine = nullptr, uint16_t base = 0)
        : machine_(machine), base_(base) {}
    uint64_t Read(uint64_t offset, unsigned) override {
        if (offset == 0) return index_;
        CheckIndex(registers_[index_]);
        return registers_[index_];
    }
    void Write(uint64_t offset, unsigned, uint64_t value) override {
        if (offset == 0) {
            index_ = static_cast<uint8_t>(value);
            index_written_ = true;
        } else {
            CheckIndex(value);
            registers_[index_] = static_cast<uint8_t>(value);
        }
    }
    uint8_t Register(uint8_t index) const { return registers_[index]; }
    void SetRegister(uint8_t index, uint8_t value) { registers_[index] = value; }
    void Fill(const std::vector<uint8_t>& pattern) {
        for (size_t i = 0; i < registers_.size() && !pattern.empty(); ++i) {
            registers_[i] = pattern[i % pattern.size()];
        }
    }

  private:
    void CheckIndex(uint64_t value) {
        if (!index_written_ && machine_ != nullptr) {
            machine_->Violate(Rule::IndexedDataWithoutIndex, base_ + 1u, value);
        }
    }
    Machine* machine_;
    uint16_t base_;
    bool index_written_ = false;
    uint8_t index_ = 0;
    std::array<uint8_t, 256> registers_{};
};

// Port 0x64: command 0xFE pulses the reset line.
class KeyboardControllerPort : public Device {
  public:
    explicit KeyboardControllerPort(Machine& machine) : machine_(machine) {}
    uint64_t Read(uint64_t, unsigned) override { return 0x1C; }  // input buffer empty
    void Write(uint64_t, unsigned, uint64_t value) override {
        if ((value & 0xFF) == 0xFE) {
            machine_.Stop(Outcome{OutcomeKind::Reset, 0, 0, 0x64, value & 0xFF,
                                  "keyboard controller reset command"});
        }
    }

  private:
    Machine& machine_;
};

}  // namespace sim
