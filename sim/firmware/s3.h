// The platform's S3 save-state protocol: Write decodes the boot-script
// opcodes 0 (I/O write), 3 (memory read-modify-write) and 4 (PCI
// configuration write) with their arguments and records each entry.
#pragma once

#include <cstdint>
#include <vector>

#include "firmware/firmware.h"
#include "uefi/s3_save_state.h"

namespace sim {

struct S3Entry {
    uint16_t opcode;
    uint64_t width;  // boot-script width code
    uint64_t address;
    uint64_t count;             // opcodes 0 and 4
    std::vector<uint8_t> data;  // count items of the width (opcode 3: one item)
    uint64_t mask;              // opcode 3: the AND mask
};

// The address of a PCI configuration entry has the form of the PCI root
// bridge I/O protocol's addresses (UEFI 2.10, 14.2; PI 1.8, volume 5, the
// boot-script PCI configuration opcodes): register in bits 7:0, function
// 15:8, device 23:16, bus 31:24, and an extended register in bits 63:32
// that takes the place of bits 7:0 when it is not 0.
struct BootScriptPciAddress {
    uint32_t bus = 0;
    uint32_t device = 0;
    uint32_t function = 0;
    uint32_t reg = 0;  // the extended register when there is one

    static BootScriptPciAddress Decode(uint64_t address) {
        const auto extended = static_cast<uint32_t>(address >> 32);
        return {static_cast<uint32_t>(address >> 24 & 0xFF),
                static_cast<uint32_t>(address >> 16 & 0xFF),
                static_cast<uint32_t>(address >> 8 & 0xFF),
                extended != 0 ? extended : static_cast<uint32_t>(address & 0xFF)};
    }
    // A device, function or register the configuration window cannot
    // reach (device past 31, function past 7, register past 0xFFF).
    bool InWindowForm() const { return device <= 0x1F && function <= 7 && reg <= 0xFFF; }
    // The register's offset in the PCI Express configuration window:
    // bus << 20 | device << 15 | function << 12 | register.
    uint64_t WindowOffset() const {
        return uint64_t{bus} << 20 | uint64_t{device & 0x1F} << 15 | uint64_t{function & 7} << 12 |
               (reg & 0xFFF);
    }
};

class S3SaveState {
  public:
    explicit S3SaveState(Firmware& firmware);
    ~S3SaveState();
    S3SaveState(const S3SaveState&) = delete;
    S3SaveState& operator=(const S3SaveState&) = delete;

    void Install();
    void Uninstall();
    const std::vector<S3Entry>& Entries() const { return entries_; }
    void Add(S3Entry entry);
    efi::S3SaveStateProtocol* Protocol() { return &protocol_; }

    // The service as it is now, and put back (see Firmware::Save).
    struct Saved {
        efi::S3SaveStateProtocol protocol;
        std::vector<S3Entry> entries;
        efi::Handle handle;
    };
    Saved Save() const { return {protocol_, entries_, handle_}; }
    void Restore(const Saved& s) {
        protocol_ = s.protocol;
        entries_ = s.entries;
        handle_ = s.handle;
    }

  private:
    Firmware& firmware_;
    efi::S3SaveStateProtocol protocol_{};
    std::vector<S3Entry> entries_;
    efi::Handle handle_ = nullptr;
};

}  // namespace sim
