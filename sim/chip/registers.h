// A block of byte-addressed registers with a power-on value, for register
// regions whose registers simply hold what is written.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/machine.h"

namespace sim {

class RegisterBlock : public Device {
  public:
    explicit RegisterBlock(uint64_t size, uint8_t power_on = 0) : bytes_(size) {
        if (power_on != 0) std::memset(bytes_.data(), power_on, size);
    }

    uint64_t Read(uint64_t offset, unsigned size) override {
        uint64_t value = 0;
        std::memcpy(&value, bytes_.data() + offset, Clamp(offset, size));
        return value;
    }
    void Write(uint64_t offset, unsigned size, uint64_t value) override {
        std::memcpy(bytes_.data() + offset, &value, Clamp(offset, size));
    }
    uint8_t Byte(uint64_t offset) const { return bytes_.at(offset); }
    // Power-on contents: the pattern repeated.
    void Fill(const std::vector<uint8_t>& pattern) {
        for (size_t i = 0; i < bytes_.size() && !pattern.empty(); ++i) {
            bytes_[i] = pattern[i % pattern.size()];
        }
    }
    uint64_t Size() const { return bytes_.size(); }

  private:
    unsigned Clamp(uint64_t offset, unsigned size) const {
        return offset + size > bytes_.size() ? static_cast<unsigned>(bytes_.size() - offset) : size;
    }
    std::vector<uint8_t> bytes_;
};

}  // namespace sim
