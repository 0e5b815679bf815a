#include "chip/spi_nor.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sim {

SpiFlash::SpiFlash(Machine& machine, const FlashConfig& config)
    : machine_(machine),
      config_(config),
      size_(config.size),
      status_{config.status1, config.status2, config.status3},
      config_word_(config.config_word),
      config_byte_(config.config_byte) {
    if (size_ == 0 || (size_ & (size_ - 1)) != 0 || size_ > RomWindow::kSize) {
        throw std::invalid_argument("flash size must be a power of two up to 16 MB");
    }
    status_[0] &= static_cast<uint8_t>(~0x03);
    if (!config.contents.empty()) {
        if (config.contents.size() != size_) {
            throw std::invalid_argument("flash contents must be exactly the part's size");
        }
        contents_ = config.contents;
        dense_ = true;
    }
}

std::vector<uint8_t>& SpiFlash::Dense() const {
    if (!dense_) {
        contents_.assign(size_, 0xFF);
        for (const auto& [sector, bytes] : sectors_) {
            std::memcpy(&contents_[sector << 12], bytes.data(), bytes.size());
        }
        sectors_.clear();
        dense_ = true;
    }
    return contents_;
}

uint8_t& SpiFlash::Byte(uint32_t offset) {
    offset &= size_ - 1;
    if (dense_) return contents_[offset];
    auto [it, added] = sectors_.try_emplace(offset >> 12);
    if (added) it->second.fill(0xFF);
    return it->second[offset & 0xFFF];
}

void SpiFlash::Place(uint32_t offset, const uint8_t* bytes, size_t count) {
    while (count != 0) {
        const uint32_t at = offset & (size_ - 1);
        const size_t run = std::min<size_t>(count, 0x1000 - (at & 0xFFF));
        std::memcpy(&Byte(at), bytes, run);
        offset += static_cast<uint32_t>(run);
        bytes += run;
        count -= run;
    }
}

bool SpiFlash::Busy() const {
    return config_.never_ready ? busy_until_ns_ != 0 : machine_.NowNs() < busy_until_ns_;
}

uint32_t SpiFlash::Address(const uint8_t* t, size_t count) const {
    if (count < 3) return 0;
    return (uint32_t{t[0]} << 16 | uint32_t{t[1]} << 8 | t[2]) & (size_ - 1);
}

bool SpiFlash::TakeLatch() {
    if ((status_[0] & 0x02) == 0) return false;
    status_[0] &= static_cast<uint8_t>(~0x02);
    return true;
}

void SpiFlash::StartWrite(uint64_t duration) {
    busy_until_ns_ = machine_.NowNs() + duration;
}

unsigned SpiFlash::Erases() const {
    unsigned n = 0;
    for (const auto& op : operations_)
        n += op.kind == FlashOperation::Erase;
    return n;
}

unsigned SpiFlash::Programs() const {
    unsigned n = 0;
    for (const auto& op : operations_)
        n += op.kind == FlashOperation::Program;
    return n;
}

void SpiFlash::Command(uint8_t opcode, const uint8_t* t, size_t count, uint8_t* out,
                       unsigned receive) {
    std::memset(out, 0xFF, receive);
    const bool busy = Busy();
    auto repeat = [&](uint8_t answer) { std::memset(out, answer, receive); };
    uint8_t status1 = static_cast<uint8_t>(status_[0] | (busy ? 0x01 : 0x00));
    switch (opcode) {
        case 0x05:
            if (busy) ++busy_reads_;
            repeat(status1);
            return;
        case 0x35:
            repeat(status_[1]);
            return;
        case 0x33:
        case 0x15:
            repeat(status_[2]);
            return;
        default:
            break;
    }
    // While a write runs the part answers only status reads.
    if (busy) return;
    switch (opcode) {
        case 0x06:
            if (config_.never_latches) {
                ++ignored_enables_;
            } else {
                status_[0] |= 0x02;
            }
            break;
        case 0x04:
            status_[0] &= static_cast<uint8_t>(~0x02);
            break;
        case 0x9F:
            for (unsigned i = 0; i < receive; ++i)
                out[i] = i < 3 ? config_.jedec_id[i] : 0x00;
            break;
        case 0xB5:
            for (unsigned i = 0; i < receive; ++i) {
                out[i] = static_cast<uint8_t>(i % 2 == 0 ? config_word_ : config_word_ >> 8);
            }
            break;
        case 0x85:
            repeat(config_byte_);
            break;
        case 0x81:
            if (!TakeLatch()) {
                machine_.Violate(Rule::FlashWriteWithoutLatch, 0, opcode);
            } else if (count != 0) {
                config_byte_ = t[0];
                operations_.push_back({FlashOperation::ConfigWrite, machine_.NowNs(), 0, 1});
            }
            break;
        case 0x01:
            if (!TakeLatch()) {
                machine_.Violate(Rule::FlashWriteWithoutLatch, 0, opcode);
            } else {
                // Bits 1:0 of status byte 1 are the latch and busy flags.
                if (count > 0) status_[0] = static_cast<uint8_t>(t[0] & ~0x03);
                if (count > 1) status_[1] = t[1];
                if (count > 2) status_[2] = t[2];
                operations_.push_back({FlashOperation::StatusWrite, machine_.NowNs(), 0,
                                       static_cast<uint32_t>(count)});
                StartWrite(config_.status_write_ns);
            }
            break;
        case 0x20:
            if (!TakeLatch()) {
                machine_.Violate(Rule::FlashWriteWithoutLatch, Address(t, count), opcode);
            } else {
                const uint32_t sector = Address(t, count) & ~0xFFFu;
                if (dense_) {
                    std::memset(&contents_[sector], 0xFF, 0x1000);
                } else {
                    sectors_.erase(sector >> 12);
                }
                operations_.push_back({FlashOperation::Erase, machine_.NowNs(), sector, 0x1000});
                StartWrite(config_.erase_ns);
            }
            break;
        case 0x02:
            if (!TakeLatch()) {
                machine_.Violate(Rule::FlashWriteWithoutLatch, Address(t, count), opcode);
            } else if (count > 3) {
                const uint32_t start = Address(t, count);
                const uint32_t page = start & ~0xFFu;
                for (size_t i = 3; i < count; ++i) {
                    const uint32_t at = page | ((start + static_cast<uint32_t>(i - 3)) & 0xFF);
                    Byte(at) &= t[i];
                }
                operations_.push_back({FlashOperation::Program, machine_.NowNs(), start,
                                       static_cast<uint32_t>(count - 3)});
                StartWrite(config_.program_ns);
            }
            break;
        case 0x03: {
            const uint32_t start = Address(t, count);
            for (unsigned i = 0; i < receive; ++i)
                out[i] = ByteAt(start + i);
            break;
        }
        default:
            break;
    }
}

uint32_t SpiController::Control() const {
    uint32_t v;
    std::memcpy(&v, &registers_[0], 4);
    return v;
}

uint16_t SpiController::Register16(uint64_t offset) const {
    uint16_t v;
    std::memcpy(&v, &registers_[offset], 2);
    return v;
}

namespace {
constexpr uint64_t kFifo = 0x80;
constexpr uint32_t kFifoReset = 1u << 20;
constexpr uint32_t kReadModeBits = 0x60040000;
constexpr uint64_t kReadModeGate = 0x169;  // ACPI-MMIO byte; bit 3

// Copies of the widths the processor uses, each a single move.
void CopyOut(uint8_t* to, uint64_t value, unsigned size) {
    switch (size) {
        case 1:
            *to = static_cast<uint8_t>(value);
            break;
        case 2:
            std::memcpy(to, &value, 2);
            break;
        case 4:
            std::memcpy(to, &value, 4);
            break;
        default:
            std::memcpy(to, &value, size);
            break;
    }
}

uint64_t CopyIn(const uint8_t* from, unsigned size) {
    uint64_t v = 0;
    switch (size) {
        case 1:
            return *from;
        case 2:
            std::memcpy(&v, from, 2);
            return v;
        case 4:
            std::memcpy(&v, from, 4);
            return v;
        default:
            std::memcpy(&v, from, size);
            return v;
    }
}

}  // namespace

uint64_t SpiController::Read(uint64_t offset, unsigned size) {
    if (offset == 0x1F) return extended_[registers_[0x1E]];
    if (offset + size > kFifo && !fifo_reset_)
        machine_.Violate(Rule::SpiFifoWithoutReset, kBase + offset, 0);
    return CopyIn(&registers_[offset], offset + size > kSize ? kSize - offset : size);
}

void SpiController::Write(uint64_t offset, unsigned size, uint64_t value) {
    if (offset == 0x1F) {
        if (!extended_index_fresh_)
            machine_.Violate(Rule::SpiExtendedWithoutIndex, kBase + offset, value);
        extended_index_fresh_ = false;
        extended_[registers_[0x1E]] = static_cast<uint8_t>(value);
        return;
    }
    if (offset == 0x1E) extended_index_fresh_ = true;
    if (offset + size > kFifo && !fifo_reset_)
        machine_.Violate(Rule::SpiFifoWithoutReset, kBase + offset, value);
    const uint32_t before = Control();
    CopyOut(&registers_[offset], value, offset + size > kSize ? kSize - offset : size);
    if (offset < 4 && acpi_mmio_ != nullptr && ((Control() ^ before) & kReadModeBits) != 0 &&
        (acpi_mmio_->Byte(kReadModeGate) & 0x08) == 0) {
        machine_.Violate(Rule::SpiReadModeUngated, kBase + offset, value);
    }
    if (offset < 4 && offset + size > 2) {
        uint32_t control = Control();
        if ((control & kFifoReset) != 0) fifo_reset_ = true;
        control &= ~kFifoReset;  // the FIFO pointer reset takes effect at once
        std::memcpy(&registers_[0], &control, 4);
        if ((control & (1u << 16)) != 0) Execute();
    }
}

void SpiController::Execute() {
    const uint8_t opcode = registers_[0];
    const unsigned transmit = extended_[5];
    const unsigned receive = extended_[6];
    // The FIFO holds what is transmitted; bytes beyond it are not sent.
    const unsigned sent = std::min<unsigned>(transmit, kSize - 0x80);
    uint8_t t[kSize - 0x80];
    std::memcpy(t, &registers_[0x80], sent);
    // The command's bits at the SPI clock (33 MHz: about 30 ns a bit).
    machine_.Advance((1 + transmit + receive) * 8 * 30);
    uint8_t answer[256];
    flash_.Command(opcode, t, sent, answer, receive);
    for (unsigned i = 0; i < receive && 0x80 + transmit + i < kSize; ++i)
        registers_[0x80 + transmit + i] = answer[i];
    times_.push_back(machine_.NowNs());
    const Run* last = runs_.empty() ? nullptr : &runs_.back();
    if (last != nullptr && last->opcode == opcode && last->transmit == sent &&
        last->receive == receive && std::memcmp(&bytes_[last->bytes], t, sent) == 0 &&
        std::memcmp(&bytes_[last->bytes + sent], answer, receive) == 0) {
        ++runs_.back().count;
    } else {
        runs_.push_back({static_cast<uint32_t>(bytes_.size()), 1, opcode,
                         static_cast<uint8_t>(sent), static_cast<uint8_t>(receive)});
        bytes_.insert(bytes_.end(), t, t + sent);
        bytes_.insert(bytes_.end(), answer, answer + receive);
    }
    uint32_t control = Control() & ~(1u << 16) & ~(1u << 31);
    std::memcpy(&registers_[0], &control, 4);
    fifo_reset_ = false;
}

const std::vector<SpiCommandRecord>& SpiController::Log() const {
    while (log_run_ < runs_.size()) {
        const Run& r = runs_[log_run_];
        const uint8_t* b = bytes_.data() + r.bytes;
        for (; log_in_run_ < r.count; ++log_in_run_) {
            log_.push_back({times_[log_.size()], r.opcode, std::vector<uint8_t>(b, b + r.transmit),
                            r.receive,
                            std::vector<uint8_t>(b + r.transmit, b + r.transmit + r.receive)});
        }
        // The last run may grow yet: stay on it.
        if (log_run_ + 1 == runs_.size()) break;
        ++log_run_;
        log_in_run_ = 0;
    }
    return log_;
}

uint64_t RomWindow::Read(uint64_t offset, unsigned size) {
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) {
        v |= uint64_t{flash_.ByteAt(static_cast<uint32_t>(offset + i))} << (8 * i);
    }
    return v;
}

}  // namespace sim
