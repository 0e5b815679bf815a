/*
 * Models a SPI NOR flash part, the controller a driver sends commands through, and the memory
 * window that reads the same bytes. Register writes load the FIFO and the byte counts; a control
 * write with bit 16 set runs Execute, which hands the opcode to SpiFlash::Command and puts the
 * answer in the FIFO. The part keeps its array either dense, as plain bytes, or complemented, so
 * that erased flash is zeroed memory, with a bit for each sector written. Busy times are measured
 * on the machine's simulated clock.
 */
#include "chip/spi_nor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

namespace sim {

namespace {

// Complemented flash arrays kept across machines, as Machine keeps RAM: a
// part takes one of its size and gives it back with the sectors it wrote
// cleared. A new one comes from calloc, whose large blocks are fresh pages
// the kernel zeroes only when first touched, so an 8-MB part costs only the
// sectors a boot writes or reads.
std::mutex& FlippedLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::multimap<uint32_t, uint8_t*>& FreeFlipped() {
    static auto* free = new std::multimap<uint32_t, uint8_t*>;
    return *free;
}

// The array comes back all zeros, which reads as 0xFF once complemented. A kept one is not cleared
// here, so whoever gives it back must have done that.
uint8_t* TakeFlipped(uint32_t size) {
    {
        std::lock_guard<std::mutex> lock(FlippedLock());
        auto it = FreeFlipped().find(size);
        if (it != FreeFlipped().end()) {
            uint8_t* bytes = it->second;
            FreeFlipped().erase(it);
            return bytes;
        }
    }
    auto* bytes = static_cast<uint8_t*>(std::calloc(size, 1));
    if (bytes == nullptr) throw std::bad_alloc();
    return bytes;
}

void GiveBackFlippedBytes(uint8_t* bytes, uint32_t size) {
    std::lock_guard<std::mutex> lock(FlippedLock());
    // A bound on what is kept: a test that builds many parts at once keeps
    // no more than a few.
    if (FreeFlipped().count(size) >= 4) {
        std::free(bytes);
        return;
    }
    FreeFlipped().emplace(size, bytes);
}

// A command's few bytes moved without a call: eight at a time, then what
// is left by its width.
void FillBytes(uint8_t* to, uint8_t value, unsigned n) {
    const uint64_t pattern = 0x0101010101010101ull * value;
    for (; n >= 8; n -= 8, to += 8)
        std::memcpy(to, &pattern, 8);
    // n is below 8 now, and its bits 4, 2 and 1 are the pieces left: 13 bytes go as 8, 4 and 1.
    if ((n & 4) != 0) {
        std::memcpy(to, &pattern, 4);
        to += 4;
    }
    if ((n & 2) != 0) {
        std::memcpy(to, &pattern, 2);
        to += 2;
    }
    if ((n & 1) != 0) *to = value;
}

void CopyBytes(uint8_t* to, const uint8_t* from, unsigned n) {
    for (; n >= 8; n -= 8, to += 8, from += 8)
        std::memcpy(to, from, 8);
    if ((n & 4) != 0) {
        std::memcpy(to, from, 4);
        to += 4;
        from += 4;
    }
    if ((n & 2) != 0) {
        std::memcpy(to, from, 2);
        to += 2;
        from += 2;
    }
    if ((n & 1) != 0) *to = *from;
}

}  // namespace

static_assert(64 * 64 * 0x1000 == RomWindow::kSize, "a written bit for each sector of the window");

SpiFlash::SpiFlash(Machine& machine, const FlashConfig& config)
    : machine_(machine),
      config_(config),
      size_(config.size),
      status_{config.status1, config.status2, config.status3},
      config_word_(config.config_word),
      config_byte_(config.config_byte) {
    // size & (size - 1) drops the lowest set bit, so only a power of two gives 0: 0x800000 passes,
    // 0x600000 leaves 0x400000. Offsets are later masked with size - 1, which works only for such
    // sizes.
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
    } else {
        flipped_ = TakeFlipped(size_);
    }
}

// The fields are listed by hand, so a new one must be added here and in RestoreFrom. KeepArrayOf
// then gives the copy an array of its own.
SpiFlash::SpiFlash(const SpiFlash& other)
    : machine_(other.machine_),
      config_(other.config_),
      size_(other.size_),
      status_(other.status_),
      config_word_(other.config_word_),
      config_byte_(other.config_byte_),
      busy_until_ns_(other.busy_until_ns_),
      operations_(other.operations_),
      ignored_enables_(other.ignored_enables_),
      busy_reads_(other.busy_reads_) {
    KeepArrayOf(other);
}

SpiFlash::~SpiFlash() {
    GiveBackFlipped();
}

// Brings back the saved state at the same address, so references to the part stay good. The quick
// way needs both arrays complemented, one machine and one size; otherwise the object is remade
// from saved, which must not be this object.
void SpiFlash::RestoreFrom(const SpiFlash& saved) {
    if (dense_ || saved.dense_ || &machine_ != &saved.machine_ || size_ != saved.size_) {
        this->~SpiFlash();
        new (this) SpiFlash(saved);
        return;
    }
    // The written bits, a word of 64 sectors at a time.
    for (size_t w = 0; w < written_.size(); ++w) {
        // Both sets of bits count: a sector written only since the save must go back to zeros, and
        // one in neither set is zero on both sides. Each pass drops the lowest set bit; bit 5 of
        // word 2 is sector 133.
        for (uint64_t bits = written_[w] | saved.written_[w]; bits != 0; bits &= bits - 1) {
            const uint32_t sector = static_cast<uint32_t>(w * 64 + __builtin_ctzll(bits));
            uint8_t* at = flipped_ + sector * kSector;
            if (saved.Written(sector)) {
                std::memcpy(at, saved.flipped_ + sector * kSector, kSector);
            } else {
                std::memset(at, 0, kSector);
            }
        }
    }
    // Only now, since the loop above needs the old bits to find the sectors to clear.
    written_ = saved.written_;
    config_ = saved.config_;
    status_ = saved.status_;
    config_word_ = saved.config_word_;
    config_byte_ = saved.config_byte_;
    busy_until_ns_ = saved.busy_until_ns_;
    operations_ = saved.operations_;
    ignored_enables_ = saved.ignored_enables_;
    busy_reads_ = saved.busy_reads_;
}

// Clears the marked sectors only, so a write to the complemented array must mark its sector, or
// the next part to take the array would start with stale bytes. Does nothing when there is no such
// array.
void SpiFlash::GiveBackFlipped() const {
    if (flipped_ == nullptr) return;
    for (size_t w = 0; w < written_.size(); ++w) {
        for (uint64_t bits = written_[w]; bits != 0; bits &= bits - 1) {
            const uint32_t sector = static_cast<uint32_t>(w * 64 + __builtin_ctzll(bits));
            std::memset(flipped_ + sector * kSector, 0, kSector);
        }
    }
    written_ = {};
    GiveBackFlippedBytes(flipped_, size_);
    flipped_ = nullptr;
}

// Turns the array into plain bytes on first use; it is const because the flash contents stay the
// same. Sectors without a written bit are erased and keep the 0xFF fill.
std::vector<uint8_t>& SpiFlash::Dense() const {
    if (!dense_) {
        contents_.assign(size_, 0xFF);
        const uint32_t sectors = size_ / kSector;
        for (uint32_t s = 0; s < sectors; ++s) {
            if (!Written(s)) continue;
            for (uint32_t i = s * kSector; i < (s + 1) * kSector; ++i)
                contents_[i] = static_cast<uint8_t>(~flipped_[i]);
        }
        GiveBackFlipped();
        dense_ = true;
    }
    return contents_;
}

void SpiFlash::SetByte(uint32_t offset, uint8_t value) {
    if (dense_) {
        contents_[offset] = value;
    } else {
        MarkWritten(offset);
        flipped_[offset] = static_cast<uint8_t>(~value);
    }
}

// Loads image bytes with no latch, busy time or operation record. Offsets wrap at the part's size:
// on an 8-MB part 0x800000 is byte 0.
void SpiFlash::Place(uint32_t offset, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        SetByte((offset + static_cast<uint32_t>(i)) & (size_ - 1), bytes[i]);
}

void SpiFlash::KeepArrayOf(const SpiFlash& other) {
    if (other.size_ != size_) throw std::logic_error("flash parts of different sizes");
    if (other.dense_) {
        GiveBackFlipped();
        contents_ = other.contents_;
        dense_ = true;
        return;
    }
    if (dense_) {
        contents_.clear();
        contents_.shrink_to_fit();
        dense_ = false;
    } else {
        GiveBackFlipped();
    }
    flipped_ = TakeFlipped(size_);
    written_ = other.written_;
    const uint32_t sectors = size_ / kSector;
    for (uint32_t s = 0; s < sectors; ++s) {
        if (Written(s)) std::memcpy(flipped_ + s * kSector, other.flipped_ + s * kSector, kSector);
    }
}

// A write started at 1000 ns for 500 is busy at 1499 and done at 1500. With never_ready, the first
// write that starts keeps the part busy for good.
bool SpiFlash::Busy() const {
    return config_.never_ready ? busy_until_ns_ != 0 : machine_.NowNs() < busy_until_ns_;
}

// Three bytes, highest first, wrapped to the part's size: 12 34 56 is 0x123456, or 0x023456 on a
// 1-MB part. Fewer than three bytes give address 0.
uint32_t SpiFlash::Address(const uint8_t* t, size_t count) const {
    if (count < 3) return 0;
    return (uint32_t{t[0]} << 16 | uint32_t{t[1]} << 8 | t[2]) & (size_ - 1);
}

// Uses the latch up, so each write command needs its own enable; on false the callers record the
// broken rule and change nothing.
bool SpiFlash::TakeLatch() {
    if ((status_[0] & 0x02) == 0) return false;
    status_[0] &= static_cast<uint8_t>(~0x02);
    return true;
}

// Only the end time is kept: the clock does not move and the contents have already changed, so the
// write looks pending only through Busy.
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

// Runs one command: t holds the count bytes sent after the opcode, and out must have room for
// receive bytes. Commands other than status reads are dropped while a write runs, with no rule
// recorded and the latch left as it was.
void SpiFlash::Command(uint8_t opcode, const uint8_t* t, size_t count, uint8_t* out,
                       unsigned receive) {
    const bool busy = Busy();
    auto repeat = [&](uint8_t answer) { FillBytes(out, answer, receive); };
    // The status reads come first: a write's end is polled with them.
    switch (opcode) {
        // Bit 0 is added here from the clock and never stored. One command counts as one busy read
        // however many bytes it returns.
        case 0x05:
            if (busy) ++busy_reads_;
            repeat(static_cast<uint8_t>(status_[0] | (busy ? 0x01 : 0x00)));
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
    // Bytes the part does not drive read as 0xFF.
    repeat(0xFF);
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
            // Low byte first and repeated: 0x1234 answers 34 12 34 12.
            for (unsigned i = 0; i < receive; ++i) {
                out[i] = static_cast<uint8_t>(i % 2 == 0 ? config_word_ : config_word_ >> 8);
            }
            break;
        case 0x85:
            repeat(config_byte_);
            break;
        case 0x81:
            // The latch is spent even when no data byte follows. Unlike a status write, this one
            // starts no busy time.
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
                // An address anywhere inside the sector erases all of it: 0x012345 erases from
                // 0x012000.
                const uint32_t sector = Address(t, count) & ~(kSector - 1);
                // Erased is 0xFF in the dense form and 0 in the complemented one, where a sector
                // with no written bit is zero already.
                if (dense_) {
                    std::memset(&contents_[sector], 0xFF, kSector);
                } else if (Written(sector / kSector)) {
                    std::memset(flipped_ + sector, 0, kSector);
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
                // Programming only clears bits: the complement only gains them.
                if (!dense_) MarkWritten(page);
                // One mark is enough: the 256-byte page lies within one sector and the address
                // wraps inside the page. From 0x0010FE, four bytes go to 0x10FE, 0x10FF, 0x1000
                // and 0x1001.
                for (size_t i = 3; i < count; ++i) {
                    const uint32_t at = page | ((start + static_cast<uint32_t>(i - 3)) & 0xFF);
                    // Both forms give the same bits: programming 0x3C over 0xF0 leaves 0x30, and
                    // the complement 0x0F | 0xC3 is 0xCF, which is ~0x30 as a byte.
                    if (dense_) {
                        contents_[at] &= t[i];
                    } else {
                        flipped_[at] |= static_cast<uint8_t>(~t[i]);
                    }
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

// The reset bit is remembered in fifo_reset_ and left out of the stored word, so it reads back as
// 0. The word is stored before Execute, which takes the opcode from its low byte.
void SpiController::SetControl(uint32_t value) {
    if ((value & kFifoReset) != 0) fifo_reset_ = true;
    const uint32_t control = value & ~kFifoReset;  // the FIFO pointer reset takes effect at once
    std::memcpy(&registers_[0], &control, 4);
    if ((control & (1u << 16)) != 0) Execute();
}

// A command is a run of byte writes (opcode, extended index and data, FIFO)
// and a write of the whole control word that executes it, then a poll of the
// control word and byte reads of what it received: those accesses are
// answered first, with nothing done that they cannot need.
uint64_t SpiController::Read(uint64_t offset, unsigned size) {
    if (offset == 0 && size == 4) return Control();
    if (offset >= kFifo && size == 1 && fifo_reset_) return registers_[offset];
    return ReadOther(offset, size);
}

// A FIFO access without a pointer reset is recorded as a broken rule but still answered. A read
// that runs past the last register is cut short, and its missing bytes are 0.
uint64_t SpiController::ReadOther(uint64_t offset, unsigned size) {
    if (offset == 0x1F) return extended_[registers_[0x1E]];
    if (offset + size > kFifo && !fifo_reset_)
        machine_.Violate(Rule::SpiFifoWithoutReset, kBase + offset, 0);
    return CopyIn(&registers_[offset], offset + size > kSize ? kSize - offset : size);
}

void SpiController::Write(uint64_t offset, unsigned size, uint64_t value) {
    if (size == 1) {
        // One index write allows one data write: a second one without a new index goes on to
        // WriteOther, which records the broken rule.
        if (offset == 0x1F && extended_index_fresh_) {
            extended_index_fresh_ = false;
            extended_[registers_[0x1E]] = static_cast<uint8_t>(value);
            return;
        }
        if (offset == 0x1E) {
            extended_index_fresh_ = true;
            registers_[0x1E] = static_cast<uint8_t>(value);
            return;
        }
        // Bytes 2 and 3 of the control word hold the read mode and the FIFO
        // pointer reset.
        if ((offset < 2 || (offset >= 4 && offset < kFifo && offset != 0x1F)) ||
            (offset >= kFifo && fifo_reset_)) {
            registers_[offset] = static_cast<uint8_t>(value);
            return;
        }
    } else if (offset == 0 && size == 4) {
        WriteControl(static_cast<uint32_t>(value));
        return;
    }
    WriteOther(offset, size, value);
}

void SpiController::WriteControl(uint32_t value) {
    // The XOR leaves the read-mode bits that would change; without an ACPI block there is no gate
    // to check.
    if (acpi_mmio_ != nullptr && ((value ^ Control()) & kReadModeBits) != 0) [[unlikely]] {
        WriteControlNewMode(value);
        return;
    }
    SetControl(value);
}

void SpiController::WriteControlNewMode(uint32_t value) {
    // The mode change still takes effect when the gate bit is clear; only the broken rule is
    // recorded.
    if ((acpi_mmio_->Byte(kReadModeGate) & 0x08) == 0)
        machine_.Violate(Rule::SpiReadModeUngated, kBase, value);
    SetControl(value);
}

void SpiController::WriteOther(uint64_t offset, unsigned size, uint64_t value) {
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
    // Kept because the copy below overwrites the old read mode, which the gate check needs.
    const uint32_t before = Control();
    CopyOut(&registers_[offset], value, offset + size > kSize ? kSize - offset : size);
    if (offset < 4 && acpi_mmio_ != nullptr && ((Control() ^ before) & kReadModeBits) != 0 &&
        (acpi_mmio_->Byte(kReadModeGate) & 0x08) == 0) {
        machine_.Violate(Rule::SpiReadModeUngated, kBase + offset, value);
    }
    // Bits 16 and 20 lie in byte 2, so a write must reach past offset 1 to execute or reset: two
    // bytes at 0 only change the low half, while one byte at 2 can start a command.
    if (offset < 4 && offset + size > 2) {
        uint32_t control = Control();
        if ((control & kFifoReset) != 0) fifo_reset_ = true;
        control &= ~kFifoReset;  // the FIFO pointer reset takes effect at once
        std::memcpy(&registers_[0], &control, 4);
        if ((control & (1u << 16)) != 0) Execute();
    }
}

namespace {
bool SameBytes(const uint8_t* a, const uint8_t* b, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}
}  // namespace

// Runs the whole command before the register write returns, so a driver's first poll finds it
// done. The transmit and receive counts come from extended registers 5 and 6 and leave out the
// opcode.
void SpiController::Execute() {
    const uint8_t opcode = registers_[0];
    const unsigned transmit = extended_[5];
    const unsigned receive = extended_[6];
    // The FIFO holds what is transmitted; bytes beyond it are not sent. The
    // part reads them where they lie: what it drives back goes into the
    // FIFO after them.
    const unsigned sent = std::min<unsigned>(transmit, kSize - kFifo);
    const uint8_t* t = &registers_[kFifo];
    // The command's bits at the SPI clock (33 MHz: about 30 ns a bit).
    machine_.Advance((1 + transmit + receive) * 8 * 30);
    uint8_t answer[256];
    // The clock has already moved by the command's length, so busy is judged at its end: an opcode
    // with 3 bytes out and 4 in takes 8 * 8 * 30 = 1920 ns.
    flash_.Command(opcode, t, sent, answer, receive);
    // After 3 bytes sent, 4 received ones land at FIFO bytes 3 to 6; what does not fit is left out
    // of the FIFO but still recorded below.
    if (transmit < kSize - kFifo) {
        CopyBytes(&registers_[kFifo + transmit], answer,
                  std::min<unsigned>(receive, kSize - kFifo - transmit));
    }
    times_.push_back(machine_.NowNs());
    Run* last = runs_.empty() ? nullptr : &runs_.back();
    // A command that repeats the last one, answer included, only raises its count, so a long
    // status poll adds just a time for each command.
    if (last != nullptr && last->opcode == opcode && last->transmit == sent &&
        last->receive == receive && SameBytes(&bytes_[last->bytes], t, sent) &&
        SameBytes(&bytes_[last->bytes + sent], answer, receive)) {
        ++last->count;
    } else {
        // The run holds an offset, not a pointer, because bytes_ may move as it grows.
        runs_.push_back({static_cast<uint32_t>(bytes_.size()), 1, opcode,
                         static_cast<uint8_t>(sent), static_cast<uint8_t>(receive)});
        bytes_.insert(bytes_.end(), t, t + sent);
        bytes_.insert(bytes_.end(), answer, answer + receive);
    }
    // With bits 16 and 31 cleared, a driver that polls the control word sees the command as over.
    uint32_t control = Control() & ~(1u << 16) & ~(1u << 31);
    std::memcpy(&registers_[0], &control, 4);
    // The driver must reset the FIFO pointer again before it reads the answer or loads the next
    // command.
    fifo_reset_ = false;
}

// Expands the runs into one record per command, adding only what came since the last call: a run
// grown from 3 to 5 adds two. Records are in command order, so the log's size is the index of the
// next time.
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

// Builds the value low byte first: 11 22 33 44 reads as 0x44332211. The window goes to the array
// directly, with no command or clock step.
uint64_t RomWindow::Read(uint64_t offset, unsigned size) {
    if (size == 1) return flash_.ByteAt(static_cast<uint32_t>(offset));
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) {
        v |= uint64_t{flash_.ByteAt(static_cast<uint32_t>(offset + i))} << (8 * i);
    }
    return v;
}

}  // namespace sim
