/*
 * Models the bridge's index/data port pair as three sparse register maps. A write at offset 0
 * latches index_, and an access from offset 4 up goes through Data(), which picks the map and
 * register that index_ names. The two indirect maps take their register number from a direct
 * register, so that number must be written first. CheckIndex reports data accesses that skipped a
 * step, but the access still goes through.
 */
#include "chip/bridge_index_space.h"

namespace sim {
namespace {
constexpr uint32_t kType0Register = 0x30, kType0Data = 0x34;
constexpr uint32_t kType2Register = 0x40000038, kType2Data = 0x4000003C;
}  // namespace

// Looking a register up creates it with power_on_, so even a read adds an entry that Registers()
// then shows. Index 0x30 with data 5, then index 0x34, lands on indirect0_[5].
uint32_t& InternalBridge::Data() {
    auto at = [this](std::map<uint32_t, uint32_t>& m, uint32_t key) -> uint32_t& {
        return m.try_emplace(key, power_on_).first->second;
    };
    if (index_ == kType0Data) return at(indirect0_, at(direct_, kType0Register));
    if (index_ == kType2Data) return at(indirect2_, at(direct_, kType2Register));
    return at(direct_, index_);
}

void InternalBridge::CheckIndex(uint64_t value) {
    if (machine_ == nullptr) return;
    if (index_ == 0) {
        machine_->Violate(Rule::BridgeDataWithoutIndex, 0xCDC, value);
    } else if ((index_ == kType0Data && !type0_register_written_) ||
               (index_ == kType2Data && !type2_register_written_)) {
        machine_->Violate(Rule::BridgeIndirectWithoutRegister, index_, value);
    }
}

uint64_t InternalBridge::Read(uint64_t offset, unsigned size) {
    if (offset < 4) return index_ >> (8 * offset);
    uint64_t value = Data() >> (8 * (offset - 4));
    value = size >= 4 ? value : value & ((1u << (8 * size)) - 1);
    CheckIndex(value);
    return value;
}

void InternalBridge::Write(uint64_t offset, unsigned size, uint64_t value) {
    if (offset == 0 && size == 4) {
        index_ = static_cast<uint32_t>(value);
    } else if (offset == 4 && size == 4) {
        CheckIndex(value);
        if (index_ == kType0Register) type0_register_written_ = true;
        if (index_ == kType2Register) type2_register_written_ = true;
        Data() = static_cast<uint32_t>(value);
    }
}

// Unlike Data(), this lookup leaves the map alone and falls back to power_on_.
uint32_t InternalBridge::Register(Space space, uint32_t reg) const {
    const auto& m = Registers(space);
    auto it = m.find(reg);
    return it == m.end() ? power_on_ : it->second;
}

void InternalBridge::SetRegister(Space space, uint32_t reg, uint32_t value) {
    switch (space) {
        case Space::Direct:
            direct_[reg] = value;
            break;
        case Space::Indirect0:
            indirect0_[reg] = value;
            break;
        case Space::Indirect2:
            indirect2_[reg] = value;
            break;
    }
}

const std::map<uint32_t, uint32_t>& InternalBridge::Registers(Space space) const {
    switch (space) {
        case Space::Indirect0:
            return indirect0_;
        case Space::Indirect2:
            return indirect2_;
        default:
            return direct_;
    }
}

}  // namespace sim
