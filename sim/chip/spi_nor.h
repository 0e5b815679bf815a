// A JEDEC SPI NOR flash part and the Kiv's SPI controller in front of it.
//
// The part: identification bytes, status bytes 1 to 3 with the write-enable
// latch (bit 1) and write in progress (bit 0), write enable, status write,
// page program (only clears bits, wraps within its 256-byte page), 4-KB
// sector erase to 0xFF, erase and program durations in simulated time, and
// for manufacturer 0x20 the configuration word and volatile configuration
// byte. Every erase and program is counted and logged.
//
// The controller at 0xFEC10000: opcode byte and control word (bit 16
// executes, bit 31 busy, bit 20 resets the FIFO pointer), the extended
// index/data pair (index 5 transmit count, index 6 receive count), the FIFO
// from 0xFEC10080. Broken rules recorded: the FIFO used without bit 20
// set since the last command, an extended data write without its own index
// write, the read mode changed while bit 3 of 0xFED80169 is clear, and at
// the part a write command without the write-enable latch. The ROM window maps the part into the
// top 16 MB below 4 GB; a smaller part answers every alias, as a part that ignores the address bits
// above its size does.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "chip/registers.h"
#include "machine/machine.h"

namespace sim {

struct FlashOperation {
    enum Kind { Erase, Program, StatusWrite, ConfigWrite } kind;
    uint64_t time_ns;
    uint32_t address;
    uint32_t length;
};

struct FlashConfig {
    std::array<uint8_t, 3> jedec_id = {0xEF, 0x40, 0x17};
    uint32_t size = 0x00800000;
    uint8_t status1 = 0x00;
    uint8_t status2 = 0x02;  // quad enable set
    uint8_t status3 = 0x00;
    uint16_t config_word = 0xFFFF;  // manufacturer 0x20 parts
    uint8_t config_byte = 0xFB;
    bool never_latches = false;  // write enable never sets the latch
    bool never_ready = false;    // a write never finishes
    uint64_t erase_ns = 45000000;
    uint64_t program_ns = 700000;
    uint64_t status_write_ns = 10000000;
    // The part's contents (empty: erased); a second boot on the same flash
    // passes the first boot's contents here.
    std::vector<uint8_t> contents;

    bool operator==(const FlashConfig&) const = default;
};

struct SpiCommandRecord {
    uint64_t time_ns;
    uint8_t opcode;
    std::vector<uint8_t> transmit;
    unsigned receive;
    std::vector<uint8_t> received;
};

class SpiFlash {
  public:
    SpiFlash(Machine& machine, const FlashConfig& config);
    ~SpiFlash();
    // The same part in the same state, with an array of its own (a saved
    // platform keeps one, see Platform::Save).
    SpiFlash(const SpiFlash& other);
    SpiFlash& operator=(const SpiFlash&) = delete;
    // Puts the part back as `saved` (a copy of it made earlier on the same
    // machine): only the sectors either of them wrote are copied or erased.
    void RestoreFrom(const SpiFlash& saved);

    // One command: the opcode and the `count` bytes transmitted after it;
    // `out` receives the `receive` bytes the part drives back.
    void Command(uint8_t opcode, const uint8_t* transmit, size_t count, uint8_t* out,
                 unsigned receive);

    // The whole part as one vector, made on first use; from then on the
    // part's bytes are the vector's, changed through it as well.
    std::vector<uint8_t>& Contents() { return Dense(); }
    const std::vector<uint8_t>& Contents() const { return Dense(); }
    uint8_t ByteAt(uint32_t offset) const {
        offset &= size_ - 1;
        return dense_ ? contents_[offset] : static_cast<uint8_t>(~flipped_[offset]);
    }
    // Bytes placed in the part from a flash offset on (wrapping at its size).
    void Place(uint32_t offset, const uint8_t* bytes, size_t count);
    // The array as another part of the same size holds it: the flash is
    // non-volatile, so a power cycle keeps what was programmed.
    void KeepArrayOf(const SpiFlash& other);
    uint32_t Size() const { return size_; }
    uint8_t Status(unsigned n) const { return status_[n - 1]; }
    uint8_t ConfigByte() const { return config_byte_; }
    bool Busy() const;

    const std::vector<FlashOperation>& Operations() const { return operations_; }
    unsigned Erases() const;
    unsigned IgnoredEnables() const { return ignored_enables_; }
    unsigned BusyReads() const { return busy_reads_; }
    unsigned Programs() const;

  private:
    static constexpr uint32_t kSector = 0x1000;

    bool TakeLatch();
    void StartWrite(uint64_t duration);
    uint32_t Address(const uint8_t* transmit, size_t count) const;
    void MarkWritten(uint32_t offset) {
        written_[offset >> 18] |= uint64_t{1} << ((offset >> 12) & 63);
    }
    bool Written(uint32_t sector) const { return (written_[sector >> 6] >> (sector & 63)) & 1; }
    void SetByte(uint32_t offset, uint8_t value);
    // Clears the sectors written so far and gives the array back (see Dense).
    void GiveBackFlipped() const;

    Machine& machine_;
    FlashConfig config_;
    uint32_t size_;
    // Until the whole array is first asked for, each byte is kept as its
    // complement, so that an erased part is zeroed memory: memory that costs
    // nothing where no one writes, taken from the parts earlier machines gave
    // back with only the sectors they wrote cleared (`written_`). The part's
    // contents are the same either way.
    std::vector<uint8_t>& Dense() const;
    mutable bool dense_ = false;
    mutable std::vector<uint8_t> contents_;
    mutable uint8_t* flipped_ = nullptr;
    mutable std::array<uint64_t, 64> written_{};  // a bit a sector, for up to 16 MB
    std::array<uint8_t, 3> status_;
    uint16_t config_word_;
    uint8_t config_byte_;
    uint64_t busy_until_ns_ = 0;
    std::vector<FlashOperation> operations_;
    unsigned ignored_enables_ = 0;
    unsigned busy_reads_ = 0;
};

class SpiController : public Device {
  public:
    static constexpr uint64_t kBase = 0xFEC10000;
    static constexpr uint64_t kSize = 0x100;

    // `acpi_mmio`: the ACPI-MMIO block, whose byte 0x169 bit 3 must be set
    // before the read mode changes (unchecked without it).
    SpiController(Machine& machine, SpiFlash& flash, const RegisterBlock* acpi_mmio = nullptr)
        : machine_(machine), flash_(flash), acpi_mmio_(acpi_mmio) {}
    uint64_t Read(uint64_t offset, unsigned size) override;
    void Write(uint64_t offset, unsigned size, uint64_t value) override;

    uint32_t Control() const;
    uint8_t Extended(uint8_t index) const { return extended_[index]; }
    uint16_t Register16(uint64_t offset) const;
    // Every command executed, in order; the records are made when read.
    const std::vector<SpiCommandRecord>& Log() const;

  private:
    // The control word written whole, as every command starts it; the
    // read mode changed, which is checked against its gate, apart. The rest
    // are apart from Read and Write so that those need no frame of their own.
    void WriteControl(uint32_t value);
    [[gnu::noinline]] void WriteControlNewMode(uint32_t value);
    void SetControl(uint32_t value);
    // Accesses other than the byte and control-word accesses of a command.
    [[gnu::noinline]] uint64_t ReadOther(uint64_t offset, unsigned size);
    [[gnu::noinline]] void WriteOther(uint64_t offset, unsigned size, uint64_t value);
    [[gnu::noinline]] void Execute();

    // A run of identical commands (the polls of a status register while a
    // write runs): their bytes lie once in bytes_ (transmitted, then
    // received), so that executing one allocates nothing and a part polled
    // a million times keeps one run of it.
    struct Run {
        uint32_t bytes;  // offset in bytes_
        uint32_t count;  // commands in the run
        uint8_t opcode;
        uint8_t transmit;
        uint8_t receive;
    };

    Machine& machine_;
    SpiFlash& flash_;
    const RegisterBlock* acpi_mmio_;
    bool fifo_reset_ = false;            // bit 20 set since the last command
    bool extended_index_fresh_ = false;  // index written since the last data write
    std::array<uint8_t, kSize> registers_{};
    std::array<uint8_t, 256> extended_{};
    std::vector<Run> runs_;
    std::vector<uint8_t> bytes_;
    std::vector<uint64_t> times_;  // of every command
    // The records read so far, and where in runs_ they stopped.
    mutable std::vector<SpiCommandRecord> log_;
    mutable size_t log_run_ = 0;
    mutable uint32_t log_in_run_ = 0;
};

// Owns a flash part on the machine (the part itself is not on the bus).
struct SpiFlashDevice : Device {
    SpiFlashDevice(Machine& machine, const FlashConfig& config) : flash(machine, config) {}
    uint64_t Read(uint64_t, unsigned) override { return 0; }
    void Write(uint64_t, unsigned, uint64_t) override {}
    SpiFlash flash;
};

// The ROM image, read through the bus.
class RomWindow : public Device {
  public:
    static constexpr uint64_t kBase = 0xFF000000;
    static constexpr uint64_t kSize = 0x01000000;

    explicit RomWindow(SpiFlash& flash) : flash_(flash) {}
    uint64_t Read(uint64_t offset, unsigned size) override;
    void Write(uint64_t, unsigned, uint64_t) override {}  // a ROM ignores stores

  private:
    SpiFlash& flash_;
};

}  // namespace sim
