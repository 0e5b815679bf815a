#include "board/board.h"

#include <cstring>

#include "board/board_json.h"

#include "config/data_block.h"
#include "config/token_table.h"
#include "firmware/hob_list.h"
#include "uefi/guids.h"

namespace sim {
namespace {

// Tokens the setup bridge writes and the chip token.
struct SetupTokenType {
    uint16_t token;
    TokenType type;
};
constexpr SetupTokenType kOtherTokens[] = {
    {1, TokenType::Pointer}, {144, TokenType::U8},   {222, TokenType::U8},   {257, TokenType::Bool},
    {258, TokenType::U8},    {289, TokenType::U8},   {391, TokenType::Bool}, {393, TokenType::Bool},
    {394, TokenType::Bool},  {395, TokenType::Bool}, {740, TokenType::U64},
};

const uint8_t* Image() {
    return reinterpret_cast<const uint8_t*>(&kiv::kKivDataBlockDefault);
}

uint64_t ImageValue(size_t offset, size_t width) {
    uint64_t v = 0;
    std::memcpy(&v, Image() + offset, width);
    return v;
}

}  // namespace

TokenType DriverTokenType(uint64_t token) {
    for (const kiv::TokenRow& row : kiv::kTokenTable) {
        if (row.token != token) continue;
        switch (row.read) {
            case kiv::Read::Get8:
                return TokenType::U8;
            case kiv::Read::GetBool:
                return TokenType::Bool;
            case kiv::Read::Get32:
                return TokenType::U32;
            case kiv::Read::Get64:
                return TokenType::U64;
            case kiv::Read::GetPtr:
                return TokenType::Pointer;
        }
    }
    if (token >= 362 && token <= 365) return TokenType::Pointer;
    for (const SetupTokenType& t : kOtherTokens) {
        if (t.token == token) return t.type;
    }
    return TokenType::U64;
}

namespace {

// The layer under boards/default.json: the values the driver's own tables
// imply, so that the file need not copy the default image.
Board ImageBoard() {
    Board b;
    // Every token the build reads holds the default image's value.
    for (const kiv::TokenRow& row : kiv::kTokenTable) {
        BoardToken t;
        t.type = DriverTokenType(row.token);
        switch (row.note) {
            case kiv::Note::SlotSource:
                t.value = 0;
                break;
            case kiv::Note::XgbeSettings:
                t.value = 0;
                break;
            default:
                t.value = row.read == kiv::Read::GetPtr ? 0 : ImageValue(row.offset, row.width);
                break;
        }
        if (row.read != kiv::Read::GetPtr) b.tokens[row.token] = t;
    }

    // The reset-data HOB carries the image's bytes.
    ResetDataHob hob;
    hob.bytes[29] = kiv::kKivDataBlockDefault.SataEnable;
    hob.bytes[43] = kiv::kKivDataBlockDefault.Sata0000Bit2;
    hob.bytes[44] = kiv::kKivDataBlockDefault.ResetDataByte44;
    for (size_t i = 0; i < kiv::kResetDataSize; ++i) {
        hob.bytes[145 + i] = kiv::kKivDataBlockDefault.ResetDataCopy[i];
    }
    b.reset_data = hob;
    return b;
}

}  // namespace

Board DefaultBoard() {
    // Read once per process; every caller gets its own copy.
    static const Board board =
        ParseBoardOver(ImageBoard(), std::string(DefaultBoardText()), "boards/default.json");
    return board;
}

BoardPlatform::BoardPlatform(Board board_in, PlatformOptions options_in)
    : board(std::move(board_in)), options(std::move(options_in)) {
    Build();
}

void BoardPlatform::Reset() {
    hook.reset();
    sim.reset();
    Build();
}

void BoardPlatform::Build() {
    sim = std::make_unique<SimPlatform>(board.system_table_revision, board.platform, options);
    SimPlatform& s = *sim;
    for (const auto& [msr, value] : board.msr)
        s.machine.SetMsr(msr, value);

    // Tokens.
    for (const auto& [number, t] : board.tokens) {
        if (t.type == TokenType::Pointer) {
            s.pcd.SetBuffer(number, t.bytes);
        } else {
            s.pcd.Set(number, t.type, t.value);
        }
    }
    if (board.setup) {
        std::vector<uint8_t> bytes(board.setup->size, board.setup->fill);
        for (const auto& [offset, value] : board.setup->bytes) {
            if (offset < bytes.size()) bytes[offset] = value;
        }
        s.firmware.SetVariable(u"Setup", kiv::efi::kSetupVariableGuid, 7, bytes);
    }

    // HOBs.
    HobListBuilder hobs;
    if (board.reset_data) {
        std::vector<uint8_t> data(board.reset_data->data_size, board.reset_data->fill);
        for (const auto& [n, value] : board.reset_data->bytes) {
            if (n >= 24 && n - 24 < data.size()) data[n - 24] = value;
        }
        hobs.AddGuidHob(kiv::efi::kKivResetDataHobGuid, data);
    }
    if (board.mmio_base) {
        std::vector<uint8_t> data(64);
        std::memcpy(data.data(), board.mmio_base->data(), 64);
        hobs.AddGuidHob(kiv::efi::kKivMmioBaseHobGuid, data);
    }
    for (const HeapRecord& h : board.heap) {
        std::vector<uint8_t> data = HeapHandOverData(h.handle, h.kind, h.import, h.contents);
        if (h.size) std::memcpy(&data[8], &*h.size, 4);
        hobs.AddGuidHob(kiv::efi::kHeapHandOverHobGuid, data);
    }
    hobs.Install(s.firmware);

    // Power-on register values.
    const RegisterInit& r = board.registers;
    for (const auto& [a, v] : r.mem8)
        s.machine.Poke(a, 1, v);
    for (const auto& [a, v] : r.mem16)
        s.machine.Poke(a, 2, v);
    for (const auto& [a, v] : r.mem32)
        s.machine.Poke(a, 4, v);
    for (const auto& [a, v] : r.io8)
        s.machine.PokePort(static_cast<uint16_t>(a), 1, v);
    for (const auto& [a, v] : r.io32)
        s.machine.PokePort(static_cast<uint16_t>(a), 4, v);
    auto pci = [&](uint64_t address, unsigned size, uint64_t value) {
        const uint32_t a = static_cast<uint32_t>(address);
        const uint32_t bus = a >> 24, dev = (a >> 19) & 0x1F, fn = (a >> 16) & 7;
        s.platform.pci.AddFunction(bus, dev, fn);
        s.platform.pci.ConfigWrite(bus, dev, fn, a & 0xFFF, size, value);
    };
    for (const auto& [a, v] : r.pci8)
        pci(a, 1, v);
    for (const auto& [a, v] : r.pci32)
        pci(a, 4, v);
    for (const auto& [key, v] : r.smn)
        s.platform.pci.SetSmn(key.first, key.second, v);
    for (const auto& [a, v] : r.bridge) {
        s.platform.bridge.SetRegister(InternalBridge::Space::Direct, static_cast<uint32_t>(a),
                                      static_cast<uint32_t>(v));
    }
    for (const auto& [a, v] : r.pm)
        s.platform.pm_index.SetRegister(static_cast<uint8_t>(a), static_cast<uint8_t>(v));
    for (const auto& [a, v] : r.irq)
        s.platform.irq_route.SetRegister(static_cast<uint8_t>(a), static_cast<uint8_t>(v));

    // Protocols and faults.
    if (!board.protocols.pcd) s.pcd.Uninstall();
    if (!board.protocols.s3_save_state) s.s3.Uninstall();
    if (!board.protocols.debug_print) s.debug_print.Uninstall();
    if (board.protocols.platform_hook) {
        const auto patch = board.protocols.platform_hook_patch;
        hook = std::make_unique<PlatformHook>(s.firmware, [patch](const PlatformHook::Call& call) {
            auto* bytes = static_cast<uint8_t*>(call.data);
            for (const auto& [offset, value] : patch) {
                if (bytes != nullptr && offset < kiv::kKivDataBlockSize) bytes[offset] = value;
            }
            return kiv::efi::kSuccess;
        });
        hook->Install();
    }
    if (board.faults.fail_allocation) s.firmware.FailAllocation(*board.faults.fail_allocation);
    if (board.faults.fail_install) {
        s.firmware.FailInstall(*board.faults.fail_install, kiv::efi::kOutOfResources);
    }
}

BootResult BoardPlatform::Boot() {
    return sim::Boot(*sim, board.events);
}

}  // namespace sim
