#include "firmware/s3.h"

#include <fmt/format.h>

#include <cstring>

#include "firmware/firmware_internal.h"
#include "kiv/guids.h"

namespace sim {
namespace {

// Not owned: the constructor adds the pointer and the destructor erases it, so a lookup does not
// meet a destroyed object.
std::vector<S3SaveState*> gInstances;

S3SaveState* OwnerOf(const efi::S3SaveStateProtocol* protocol) {
    for (S3SaveState* s : gInstances) {
        if (s->Protocol() == protocol) return s;
    }
    return nullptr;
}

// Code 2 gives 4 bytes. A code above 3 gives 0, so its entry is kept with empty data.
unsigned WidthBytes(uint64_t width) {
    switch (width) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 4;
        case 3:
            return 8;
        default:
            return 0;
    }
}

// A null pointer with a nonzero length gives that many zero bytes, so the size still agrees with
// the entry's count.
std::vector<uint8_t> Bytes(uint64_t pointer, size_t length) {
    std::vector<uint8_t> out(length);
    if (pointer != 0 && length != 0)
        std::memcpy(out.data(), reinterpret_cast<void*>(pointer), length);
    return out;
}

EFIAPI efi::Status Write(const efi::S3SaveStateProtocol* self, uint64_t opcode, ...) {
    S3SaveState* owner = OwnerOf(self);
    if (owner == nullptr) return efi::kInvalidParameter;
    // As EDK2's save-state driver does, take the opcode as the whole 64-bit
    // slot: bits above the 16 an opcode has make it no opcode at all.
    if (opcode > 0xFFFF) {
        Firmware::Current().Record("S3SaveState.Write", fmt::format("opcode {:#x}", opcode),
                                   efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    // Callers use the Microsoft calling convention, so the host's own va_list would look for the
    // arguments in the wrong places.
    __builtin_ms_va_list args;
    __builtin_ms_va_start(args, opcode);
    S3Entry entry{static_cast<uint16_t>(opcode), 0, 0, 0, {}, 0};
    efi::Status status = efi::kSuccess;
    switch (opcode) {
        case efi::kBootScriptIoWrite:
        case efi::kBootScriptPciConfigWrite: {
            // The reads must stay in argument order, one 64-bit slot each.
            entry.width = __builtin_va_arg(args, uint64_t);
            entry.address = __builtin_va_arg(args, uint64_t);
            entry.count = __builtin_va_arg(args, uint64_t);
            const uint64_t buffer = __builtin_va_arg(args, uint64_t);
            // Width code 1 with a count of 3 copies 2 * 3 = 6 bytes.
            entry.data = Bytes(buffer, WidthBytes(entry.width) * entry.count);
            break;
        }
        case efi::kBootScriptMemReadWrite: {
            entry.width = __builtin_va_arg(args, uint64_t);
            entry.address = __builtin_va_arg(args, uint64_t);
            const uint64_t data = __builtin_va_arg(args, uint64_t);
            const uint64_t mask = __builtin_va_arg(args, uint64_t);
            entry.count = 1;
            entry.data = Bytes(data, WidthBytes(entry.width));
            std::vector<uint8_t> m = Bytes(mask, WidthBytes(entry.width));
            // Fills only the low bytes of a mask that starts at zero: the bytes FF 00 give 0x00FF.
            std::memcpy(&entry.mask, m.data(), m.size());
            break;
        }
        default:
            status = efi::kUnsupported;
            break;
    }
    __builtin_ms_va_end(args);
    if (status == efi::kSuccess) owner->Add(std::move(entry));
    Firmware::Current().Record(
        "S3SaveState.Write",
        Lazy([](const ServiceArguments& a) { return fmt::format("opcode {}", a.value[0]); },
             opcode),
        status);
    return status;
}

}  // namespace

S3SaveState::S3SaveState(Firmware& firmware) : firmware_(firmware) {
    protocol_.write = Write;
    gInstances.push_back(this);
}

S3SaveState::~S3SaveState() {
    std::erase(gInstances, this);
}

void S3SaveState::Install() {
    firmware_.Install(&handle_, efi::kS3SaveStateProtocolGuid, &protocol_);
}

void S3SaveState::Uninstall() {
    if (handle_ != nullptr) firmware_.Uninstall(handle_, efi::kS3SaveStateProtocolGuid, &protocol_);
}

void S3SaveState::Add(S3Entry entry) {
    entries_.push_back(std::move(entry));
}

}  // namespace sim
