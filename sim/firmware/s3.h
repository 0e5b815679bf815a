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

  private:
    Firmware& firmware_;
    efi::S3SaveStateProtocol protocol_{};
    std::vector<S3Entry> entries_;
    efi::Handle handle_ = nullptr;
};

}  // namespace sim
