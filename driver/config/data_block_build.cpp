// Builds the data block from its four sources, each overwriting what the one
// before it left: the default image, the reset-data HOB, the platform hook
// and the platform tokens.
#include "config/data_block_build.h"
#include "hw/access.h"
#include "kiv/guids.h"
#include "kiv/reset_data_hob.h"
#include "kiv/token_table.h"
#include "lib/hob.h"
#include "lib/platform_hook.h"
#include "lib/tokens.h"

namespace kiv {
namespace {

// Fills a caller's block in a fixed sequence, so that a later source wins wherever two supply the
// same field. The HOB step also passes one 64-bit word from the block to the token database,
// before the hook and the token step run. The token step goes through kTokenTable row by row: a
// row's note selects special handling, and the remaining rows are read and stored as their read
// kind says. A missing HOB or token database is not an error; the values already in the block
// stay.
constexpr uint32_t kHookIdDataBlock = 0xD0000002;
constexpr uint32_t kHpetBase = 0xFED00000;
constexpr uint32_t kFixedMmioBase = 0xFEB00000;
constexpr uint32_t kPciExpressBaseValue = 0xF8000000;

// Copies the low width bytes of value, at most 8. A byte copy is used because the fields may be
// unaligned; 0x1234 with width 2 is stored as 34 12.
void Store(KivDataBlock* block, size_t offset, size_t width, uint64_t value) {
    __builtin_memcpy(reinterpret_cast<uint8_t*>(block) + offset, &value, width);
}

// Slot v (1 to 4) gets bit v - 1 and source i in bits 2v + 7..2v + 6;
// computed in 16 bits with shift counts modulo 32, as the hardware's table
// was laid out.
uint16_t SlotMap(const uint8_t sources[4]) {
    uint16_t map = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t v = sources[i];
        // Zero means that the source has no slot; going on would shift by v - 1 taken modulo 32,
        // which is 31.
        if (v == 0) continue;
        // Sources {1, 2, 3, 4} give the terms 0x0001, 0x0402, 0x2004 and 0xC008, which combine to
        // 0xE40F.
        const uint32_t term = (i << ((2 * v + 6) & 31)) + (1u << ((v - 1) & 31));
        map = static_cast<uint16_t>(map | term);
    }
    return map;
}

void ResetDataHobApply(KivDataBlock* block) {
    GuidHob* hob = GuidHobFirst(&efi::kKivResetDataHobGuid);
    if (hob == nullptr) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(hob);
    // Bytes past the HOB's own length are not part of it: those fields keep
    // the image's values.
    const uint16_t length = hob->header.length;
    // This points into the HOB itself, not at the copy in the block, so it is valid only while the
    // HOB stays in place.
    block->ResetDataPointer = reinterpret_cast<uint64_t>(bytes + kResetDataHobPointerByte);
    auto* raw = reinterpret_cast<uint8_t*>(block);
    for (const HobByte& b : kResetDataHobBytes) {
        if (b.hobByte < length) raw[b.offset] = bytes[b.hobByte];
    }
    if (length > kResetDataHobCopyStart) {
        const uint64_t available = length - kResetDataHobCopyStart;
        // A HOB that reaches 100 bytes past the start replaces the first 100 bytes and leaves the
        // other 152 at their defaults.
        MemCopy(block->ResetDataCopy, bytes + kResetDataHobCopyStart,
                available < kResetDataSize ? available : kResetDataSize);
    }
    uint64_t value = 0;
    // Read back from the block, so the word includes what the HOB has just changed.
    __builtin_memcpy(&value, raw + kResetDataWordOffset, 8);
    if (efi::PcdProtocol* pcd = PcdProtocolGet()) pcd->set64(kTokenResetDataWord, value);
}

void TokensApply(KivDataBlock* block) {
    efi::PcdProtocol* pcd = PcdProtocolGet();
    uint8_t sources[4] = {};
    for (const TokenRow& row : kTokenTable) {
        // Without the database every token-filled field keeps its value;
        // the constants are stored all the same.
        switch (row.note) {
            // The special cases end in continue, which moves on to the next row and skips the
            // general read below.
            case Note::PeripheralMask:
                if (pcd != nullptr) Store(block, row.offset, 4, pcd->get32(row.token));
                Store(block, 0, 4, kPciExpressBaseValue);
                continue;
            case Note::SlotSource: {
                const uint32_t i = row.token - kSlotSourceFirstToken;
                if (pcd == nullptr) continue;
                // Tests the mask as it stands now, so the row that fills it must come before the
                // slot rows in the table.
                const bool enabled = (block->PeripheralEnableMask >> kSlotSourceBits[i]) & 1;
                sources[i] = enabled ? pcd->get8(row.token) : 0;
                // The map is computed once, at the fourth source, so that row must come after the
                // other three.
                if (i == 3) block->PeripheralSlotMap = SlotMap(sources);
                continue;
            }
            case Note::HpetBase:
                if (pcd != nullptr) Store(block, row.offset, 1, pcd->getBool(row.token));
                block->HpetBaseAddress = kHpetBase;
                continue;
            case Note::FixedMmio:
                if (pcd != nullptr) Store(block, row.offset, 1, pcd->getBool(row.token));
                block->FixedMmioBase = kFixedMmioBase;
                continue;
            default:
                break;
        }
        if (pcd == nullptr) continue;
        switch (row.read) {
            case Read::Get8:
                Store(block, row.offset, row.width, pcd->get8(row.token));
                break;
            case Read::GetBool: {
                const uint8_t flag = pcd->getBool(row.token);
                Store(block, row.offset, 1, flag);
                // The settings are copied over the flag byte just stored. With a zero flag or a
                // null pointer only that one byte changes.
                if (row.note == Note::XgbeSettings && flag != 0) {
                    const void* settings = pcd->getPtr(row.token + kXgbeSettingsTokenStep);
                    if (settings != nullptr) {
                        MemCopy(reinterpret_cast<uint8_t*>(block) + row.offset, settings,
                                kXgbePortSettingsSize);
                    }
                }
                break;
            }
            case Read::Get32:
                Store(block, row.offset, 4, pcd->get32(row.token));
                break;
            case Read::Get64: {
                const uint64_t value = pcd->get64(row.token);
                // The two halves together leave the same bytes as one 8-byte store.
                Store(block, row.offset, 4, static_cast<uint32_t>(value));
                Store(block, row.offset + 4u, 4, static_cast<uint32_t>(value >> 32));
                break;
            }
            case Read::GetPtr:
                // Stores the address the database returns, not the data behind it.
                Store(block, row.offset, 8, reinterpret_cast<uint64_t>(pcd->getPtr(row.token)));
                break;
        }
    }
}

}  // namespace

// The image must come first because it covers the whole block and would erase the work of the
// other steps. The hook receives the block after the HOB values are in, and the tokens can still
// override what it sets.
KivDataBlock* KivDataBlockBuild(KivDataBlock* block) {
    MemCopy(block, &kKivDataBlockDefault, sizeof(KivDataBlock));
    ResetDataHobApply(block);
    PlatformHookCall(kHookIdDataBlock, 0, block);
    TokensApply(block);
    return block;
}

}  // namespace kiv
