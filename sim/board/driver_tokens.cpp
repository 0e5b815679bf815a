/*
 * Builds, once, a list that describes the platform tokens the driver uses, by joining the driver's
 * own tables. The rows of the token table come first, in table order, with a buffer token added
 * after each XGBE settings row. Tokens used elsewhere are collected in a second list, the Setup
 * sources are attached to entries of both, and the second list is sorted and appended. Lookups
 * then scan the finished list, which does not change again.
 */
#include "board/driver_tokens.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "board/data_block_fields.h"
#include "kiv/data_block.h"
#include "kiv/reset_data_hob.h"
#include "kiv/setup_tables.h"
#include "kiv/token_table.h"

namespace sim {
namespace {

// Keeps the low byte of each UTF-16 unit up to the terminating zero, so the result is right only
// for ASCII text such as the chip names.
std::string Utf8(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

// Copies the bytes into a zeroed 64-bit value, so a narrow field comes out zero-extended: on a
// little-endian host the bytes 34 12 with width 2 give 0x1234. A field wider than eight bytes
// gives only its first eight.
uint64_t ImageValue(uint32_t offset, uint32_t width) {
    uint64_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&kiv::kKivDataBlockDefault) + offset,
                std::min<uint32_t>(width, 8));
    return v;
}

struct Member {
    const char* name;
    TokenType type;
};
Member ReadMember(kiv::Read read) {
    switch (read) {
        case kiv::Read::Get8:
            return {"Get8", TokenType::U8};
        case kiv::Read::GetBool:
            return {"GetBool", TokenType::Bool};
        case kiv::Read::Get32:
            return {"Get32", TokenType::U32};
        case kiv::Read::Get64:
            return {"Get64", TokenType::U64};
        case kiv::Read::GetPtr:
            return {"GetPtr", TokenType::Pointer};
    }
    // Only a value outside the enumerators gets here; the empty name marks a token that is not
    // read.
    return {"", TokenType::U8};
}

// Fills the entry from the row's columns first and then lets the row's note refine it, since a
// note may replace the field name or withdraw the default value set before it.
DriverToken FromRow(const kiv::TokenRow& row) {
    DriverToken t;
    t.number = row.token;
    const Member m = ReadMember(row.read);
    t.read = m.name;
    t.type = m.type;
    t.offset = row.offset;
    t.width = row.width;
    t.field = RecordBytesName(row.offset, row.width);
    // A pointer token has no default: the bytes in the image are not a value the token could hold.
    if (row.read != kiv::Read::GetPtr) t.default_value = ImageValue(row.offset, row.width);
    if (row.width == 4 && row.read == kiv::Read::Get8) t.rule = "the byte zero-extended to 32 bits";
    switch (row.note) {
        case kiv::Note::XgbeSettings: {
            // Integer division turns the flag's offset into its entry number: any offset less than
            // one entry size past the array's start gives 0, the next entry's flag gives 1.
            const uint32_t entry = (row.offset - offsetof(kiv::KivDataBlock, XgbePortSettings)) /
                                   kiv::kXgbePortSettingsSize;
            t.field = fmt::format("XgbePortSettings[{}] flag", entry);
            t.rule = fmt::format(
                "when true, the {} bytes of token {}'s buffer are copied over the entry, the flag "
                "byte included",
                kiv::kXgbePortSettingsSize, row.token + kiv::kXgbeSettingsTokenStep);
            break;
        }
        case kiv::Note::XgbeMac:
            t.rule = "the low 32 bits at the offset, the high 32 bits four bytes later";
            break;
        case kiv::Note::PeripheralMask:
            t.rule = "the PCI Express base is stored at offset 0 with it";
            break;
        case kiv::Note::SlotSource: {
            // Also the index into kSlotSourceBits, so the slot-source tokens must be numbered
            // consecutively in the order of that array.
            const uint32_t i = row.token - kiv::kSlotSourceFirstToken;
            // What is read depends on a bit of PeripheralEnableMask, so no single image value
            // applies.
            t.default_value.reset();
            t.rule = fmt::format(
                "source {} of the computed slot map; read only when bit {} of "
                "PeripheralEnableMask is set (0 otherwise)",
                i, kiv::kSlotSourceBits[i]);
            break;
        }
        case kiv::Note::HpetBase:
            t.rule = "the HPET base is stored at offset 713 with it";
            break;
        case kiv::Note::FixedMmio:
            t.rule = "the fixed MMIO base is stored at offset 42 with it";
            break;
        case kiv::Note::None:
            break;
    }
    return t;
}

// The Setup sources of every token the bridge writes, chip by chip in the
// order the bridge's tables walk the chips.
std::map<uint64_t, std::vector<SetupSource>> SetupSources() {
    // The map orders the tokens by number, while the sources within one token keep the order in
    // which the chips are walked.
    std::map<uint64_t, std::vector<SetupSource>> out;
    for (const kiv::SetupChip* chip : kiv::kSetupChips) {
        const std::string name = Utf8(chip->name);
        // The chip is recognised by the address of its table, not by its name.
        const bool oskel = chip == &kiv::kSetupOskel;
        for (uint32_t i = 0; i < chip->count; ++i) {
            const kiv::SetupToken* row = kiv::SetupTokenFind(chip->order[i]);
            // A token in the chip's order without a row in the Setup table has no byte to report.
            if (row == nullptr) continue;
            SetupSource s;
            s.chip = name;
            s.byte = row->setupByte;
            s.write = row->kind == kiv::SetupKind::Bool ? "SetBool" : "Set8";
            s.condition = fmt::format("unless the byte is {}", kiv::kSetupNothingChosen);
            // This replaces the usual condition, whereas the keep-ports text below is added to
            // whichever condition stands.
            if (oskel && row->token == kiv::kOskelAlwaysWrittenToken)
                s.condition =
                    fmt::format("whatever the byte holds, {} included", kiv::kSetupNothingChosen);
            for (uint16_t forced : kiv::kOskelKeepPortTokens) {
                if (oskel && row->token == forced) {
                    s.condition +=
                        fmt::format("; 1 instead when token {} reads 1", kiv::kTokenOskelKeepPorts);
                }
            }
            out[row->token].push_back(s);
        }
        // The chip uses the first peripheralBytes rows of kPeripheralBits. All of them feed the
        // one mask token, so a chip can add several sources to it, one per bit.
        for (uint8_t k = 0; k < chip->peripheralBytes; ++k) {
            SetupSource s;
            s.chip = name;
            s.byte = kiv::kPeripheralBits[k].setupByte;
            s.write = fmt::format("Set32 bit {}", kiv::kPeripheralBits[k].bit);
            s.condition = fmt::format("bit 0 of the byte, unless byte {} is {} (then no write)",
                                      kiv::kPeripheralFirstByte, kiv::kSetupNothingChosen);
            out[kiv::kTokenPeripheralMask].push_back(s);
        }
    }
    return out;
}

// Joins the tables in an order that matters: record tokens, then the fixed extra tokens, then the
// Setup sources, which must find both groups in place to avoid a second entry for the same number.
std::vector<DriverToken> Build() {
    std::vector<DriverToken> tokens;
    for (const kiv::TokenRow& row : kiv::kTokenTable) {
        tokens.push_back(FromRow(row));
        if (row.note == kiv::Note::XgbeSettings) {
            DriverToken buffer;
            // The settings buffer has no row of its own; its number is the flag's token plus a
            // fixed step. It covers the whole entry, so its width is the entry size, not the
            // flag's.
            buffer.number = row.token + kiv::kXgbeSettingsTokenStep;
            buffer.type = TokenType::Pointer;
            buffer.read = "GetPtr";
            buffer.offset = row.offset;
            buffer.width = kiv::kXgbePortSettingsSize;
            buffer.field = RecordBytesName(row.offset, kiv::kXgbePortSettingsSize);
            buffer.rule = fmt::format(
                "read only when token {} is true; its first {} bytes are copied over the entry",
                row.token, kiv::kXgbePortSettingsSize);
            tokens.push_back(buffer);
        }
    }
    // The pointer goes into tokens, which must not grow while it is in use; the extra tokens are
    // appended only after the last lookup.
    auto find = [&tokens](uint64_t n) -> DriverToken* {
        for (DriverToken& t : tokens) {
            if (t.number == n) return &t;
        }
        return nullptr;
    };
    std::vector<DriverToken> others;
    // Space for the three tokens below and those the Setup tables add, so that pushing does not
    // move entries that other() has already handed out.
    others.reserve(kiv::kTokenTableRows + std::size(kiv::kSetupTokenTable) + 3);
    auto other = [&](uint64_t n, TokenType type, std::string read, std::string rule) {
        DriverToken t;
        t.number = n;
        t.type = type;
        t.read = std::move(read);
        t.rule = std::move(rule);
        others.push_back(t);
        return &others.back();
    };
    other(kiv::kTokenChipName, TokenType::Pointer, "GetPtr",
          "the chip name, a UTF-16 string: the setup bridge and the S3 entries act only for "
          "\"Oskel\", \"Mirrane\" or \"Corvale\", matched exactly");
    other(kiv::kTokenOskelKeepPorts, TokenType::U8, "Get8",
          fmt::format("Oskel only: when it reads 1, tokens {} and {} are written with 1",
                      kiv::kOskelKeepPortTokens[0], kiv::kOskelKeepPortTokens[1]));
    // The word is known by its offset in the record; taking off the start of the reset data and
    // adding the start of the copied part gives its place in the HOB. Adding 7 names the last of
    // its eight bytes.
    DriverToken* word = other(
        kiv::kTokenResetDataWord, TokenType::U64, "",
        fmt::format(
            "written with the 64-bit word at offset {} of the record once the reset-data "
            "HOB is copied (HOB bytes {} to {})",
            kiv::kResetDataWordOffset,
            kiv::kResetDataHobCopyStart + kiv::kResetDataWordOffset - kiv::kResetDataOffset,
            kiv::kResetDataHobCopyStart + kiv::kResetDataWordOffset - kiv::kResetDataOffset + 7));
    word->write = "Set64";
    for (auto& [number, sources] : SetupSources()) {
        DriverToken* t = find(number);
        // Looks among the extra tokens before making a new entry, as the Setup tables may write a
        // token that is already listed there.
        if (t == nullptr) {
            for (DriverToken& o : others) {
                if (o.number == number) t = &o;
            }
        }
        if (t == nullptr) {
            const kiv::SetupToken* row = kiv::SetupTokenFind(static_cast<uint16_t>(number));
            t = other(number,
                      row != nullptr && row->kind == kiv::SetupKind::Bool ? TokenType::Bool
                                                                          : TokenType::U8,
                      "", "written for other platform drivers; this driver does not read it");
        }
        // A first choice from the token's type, which stands only where the Setup table has no row
        // for the number.
        t->write = number == kiv::kTokenPeripheralMask ? "Set32"
                   : t->type == TokenType::Bool        ? "SetBool"
                                                       : "Set8";
        // A row's kind decides over the type the driver reads with: a token read by Get32 whose
        // row is not Bool is still shown as written by Set8.
        if (const kiv::SetupToken* row = kiv::SetupTokenFind(static_cast<uint16_t>(number)))
            t->write = row->kind == kiv::SetupKind::Bool ? "SetBool" : "Set8";
        t->setup = sources;
    }
    // Only the extra tokens are sorted; the record tokens keep the order in which the build reads
    // them.
    std::sort(others.begin(), others.end(),
              [](const DriverToken& a, const DriverToken& b) { return a.number < b.number; });
    tokens.insert(tokens.end(), others.begin(), others.end());
    return tokens;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so references to it and
// pointers into it stay valid.
const std::vector<DriverToken>& DriverTokens() {
    static const std::vector<DriverToken> kTokens = Build();
    return kTokens;
}

// Takes the field that holds the first byte. A request for the whole field gives its bare name;
// otherwise width counts as the element size and must not be zero: in an 8-byte field at 100,
// offset 104 with width 2 gives index 2. Bytes outside the named fields give a range, so offset 10
// with width 4 reads "bytes 10 to 13".
std::string RecordBytesName(uint32_t offset, uint32_t width) {
    for (const DataBlockField& f : DataBlockFields()) {
        if (offset < f.offset || offset >= f.offset + f.width) continue;
        if (offset == f.offset && width == f.width) return f.name;
        return fmt::format("{}[{}]", f.name, (offset - f.offset) / width);
    }
    return fmt::format("bytes {} to {}", offset, offset + width - 1);
}

// Returns the first entry with the number, or null when the driver's tables do not mention it.
const DriverToken* FindDriverToken(uint64_t number) {
    for (const DriverToken& t : DriverTokens()) {
        if (t.number == number) return &t;
    }
    return nullptr;
}

}  // namespace sim
