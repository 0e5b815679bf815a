// A block of byte-addressed registers with a power-on value, for register
// regions whose registers simply hold what is written.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "machine/machine.h"

namespace sim {

class RegisterBlock : public Device {
  public:
    // The bytes come zeroed from the memory earlier blocks gave back (see
    // Machine::MapRam), so building a platform clears only what the last
    // one wrote.
    explicit RegisterBlock(uint64_t size, uint8_t power_on = 0)
        : bytes_(Machine::TakeZeroedBytes(size)), size_(size) {
        if (power_on != 0) Fill({power_on});
    }
    ~RegisterBlock() override {
        Machine::GiveBackZeroedBytes(bytes_, size_, dirty_begin_, dirty_end_);
    }
    RegisterBlock(const RegisterBlock&) = delete;
    RegisterBlock& operator=(const RegisterBlock&) = delete;

    // The widths registers have are fixed-size copies, not a copy of a
    // length known only at run time.
    uint64_t Read(uint64_t offset, unsigned size) override {
        uint64_t value = 0;
        if (offset + size <= size_) {
            switch (size) {
                case 1:
                    return bytes_[offset];
                case 2:
                    std::memcpy(&value, bytes_ + offset, 2);
                    return value;
                case 4:
                    std::memcpy(&value, bytes_ + offset, 4);
                    return value;
                default:
                    break;
            }
        }
        std::memcpy(&value, bytes_ + offset, Clamp(offset, size));
        return value;
    }
    void Write(uint64_t offset, unsigned size, uint64_t value) override {
        if (offset + size <= size_) {
            switch (size) {
                case 1:
                    Dirty(offset, 1);
                    bytes_[offset] = static_cast<uint8_t>(value);
                    return;
                case 2:
                    Dirty(offset, 2);
                    std::memcpy(bytes_ + offset, &value, 2);
                    return;
                case 4:
                    Dirty(offset, 4);
                    std::memcpy(bytes_ + offset, &value, 4);
                    return;
                default:
                    break;
            }
        }
        const unsigned n = Clamp(offset, size);
        Dirty(offset, n);
        std::memcpy(bytes_ + offset, &value, n);
    }
    uint8_t Byte(uint64_t offset) const {
        if (offset >= size_) throw std::out_of_range("register block offset");
        return bytes_[offset];
    }
    // Power-on contents: the pattern repeated.
    void Fill(const std::vector<uint8_t>& pattern) {
        if (pattern.empty()) return;
        Dirty(0, size_);
        for (size_t i = 0; i < size_; ++i)
            bytes_[i] = pattern[i % pattern.size()];
    }
    uint64_t Size() const { return size_; }

    // The bytes as they are now, and put back: only those written since are
    // copied.
    struct Saved {
        std::vector<uint8_t> bytes;
    };
    Saved Save() const { return {std::vector<uint8_t>(bytes_, bytes_ + size_)}; }
    void Restore(const Saved& s) {
        if (dirty_begin_ < dirty_end_) {
            std::memcpy(bytes_ + dirty_begin_, s.bytes.data() + dirty_begin_,
                        dirty_end_ - dirty_begin_);
        }
    }

  private:
    unsigned Clamp(uint64_t offset, unsigned size) const {
        return offset + size > size_ ? static_cast<unsigned>(size_ - offset) : size;
    }
    void Dirty(uint64_t offset, uint64_t length) {
        if (offset < dirty_begin_) dirty_begin_ = offset;
        if (offset + length > dirty_end_) dirty_end_ = offset + length;
    }
    uint8_t* bytes_;
    uint64_t size_;
    uint64_t dirty_begin_ = ~uint64_t{0};
    uint64_t dirty_end_ = 0;
};

}  // namespace sim
