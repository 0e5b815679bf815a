/*
 * Finds out what each input of the driver (a token, a Setup byte or a reset-data HOB byte) does,
 * by booting a simulated board as it is and again with each alternative value, and listing the
 * facts that differ. ExplainInputs draws the inputs from the driver's tables, MakePlan makes one
 * unit of work for each alternative, and a Booter compares each boot with its own first one. With
 * more than one job the units are divided among forked workers, which hand results back as JSON
 * lines in temporary files. Notes runs last, since it looks for inputs whose results are all
 * empty.
 */
#include "explain.h"

#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>

#include "board/board_keys.h"
#include "board/data_block_fields.h"
#include "board/driver_tokens.h"
#include "flat_facts.h"
#include "kiv/reset_data_hob.h"
#include "kiv/setup_tables.h"
#include "kiv/token_table.h"
#include "regmap/number.h"
#include "run.h"

namespace kivsim {
namespace {

using nlohmann::json;

// A pointer token is shown by what it points to: text for the chip name, raw bytes for the others.
std::string TypeName(sim::TokenType type, uint64_t number) {
    if (type == sim::TokenType::Pointer) return number == kiv::kTokenChipName ? "string" : "bytes";
    return std::string(sim::TokenTypeName(type));
}

// The record bytes [offset, offset + width) as the facts name them: the
// field for one of up to eight bytes (the facts give its value as a number),
// each byte of a wider one ("ResetDataCopy[35]").
std::vector<std::string> OwnBytes(uint32_t offset, uint32_t width) {
    // A one-byte input 35 bytes into a 48-byte field gives "Name[35]", while one inside a 4-byte
    // field gives the field's plain name. These strings must equal the keys of the record facts,
    // because Compared matches on them. An offset in no field gives an empty list.
    for (const sim::DataBlockField& f : sim::DataBlockFields()) {
        if (offset < f.offset || offset >= f.offset + f.width) continue;
        if (f.width <= 8) return {f.name};
        std::vector<std::string> out;
        for (uint32_t i = 0; i < width; ++i)
            out.push_back(fmt::format("{}[{}]", f.name, offset - f.offset + i));
        return out;
    }
    return {};
}

std::string Chips(const std::vector<std::string>& chips) {
    std::string out;
    for (const std::string& c : chips)
        out += (out.empty() ? "" : ", ") + c;
    return out;
}

// Every token the driver reads.
void TokenInputs(std::vector<ExplainInput>& out) {
    for (const sim::DriverToken& t : sim::DriverTokens()) {
        // A token without a reader cannot change a boot by its value, so it is no input.
        if (t.read.empty()) continue;
        ExplainInput in;
        in.kind = ExplainInput::Kind::Token;
        in.number = t.number;
        in.id = fmt::format("token:{}", t.number);
        in.type = TypeName(t.type, t.number);
        in.feeds = t.field.empty() ? t.rule : t.field;
        // Tokens in this range feed a computed map, not just their own field. Their own list stays
        // empty, so Compared keeps the changes they cause in the record.
        const bool slot_source =
            t.number >= kiv::kSlotSourceFirstToken &&
            t.number < kiv::kSlotSourceFirstToken + std::size(kiv::kSlotSourceBits);
        if (!t.field.empty() && !slot_source) in.own = OwnBytes(t.offset, t.width);
        if (slot_source) in.feeds += " (source of the computed map)";
        out.push_back(in);
    }
}

// Setup bytes: each one the bridge copies, with the tokens it reaches.
void SetupInputs(std::vector<ExplainInput>& out) {
    // Grouped by byte, then by target, so chips that share a token and write are listed together:
    // "token 5 (...) for A, B". Targets sort as text, so "token 10" comes before "token 2".
    std::map<uint32_t, std::map<std::string, std::vector<std::string>>> setup;
    for (const sim::DriverToken& t : sim::DriverTokens()) {
        for (const sim::SetupSource& s : t.setup)
            setup[s.byte][fmt::format("token {} ({})", t.number, s.write)].push_back(s.chip);
    }
    for (const auto& [byte, targets] : setup) {
        ExplainInput in;
        in.kind = ExplainInput::Kind::Setup;
        in.number = byte;
        in.id = fmt::format("setup:{}", byte);
        in.type = "u8";
        for (const auto& [target, chips] : targets)
            in.feeds += (in.feeds.empty() ? "" : "; ") + target + " for " + Chips(chips);
        out.push_back(in);
    }
}

// Reset-data HOB bytes, by number.
void HobInputs(std::vector<ExplainInput>& out) {
    // Keyed by byte number, which gives the output its numeric order and holds one entry for a
    // byte.
    std::map<uint32_t, ExplainInput> hob;
    auto add_hob = [&](uint32_t byte, uint32_t offset) {
        ExplainInput in;
        in.kind = ExplainInput::Kind::Hob;
        in.number = byte;
        in.id = fmt::format("hob:{}", byte);
        in.type = "u8";
        in.feeds = sim::RecordBytesName(offset, 1);
        in.own = OwnBytes(offset, 1);
        const uint32_t word = kiv::kResetDataWordOffset;
        // Eight record bytes also make up a word written to a token. The byte at word + 3 is
        // described as byte 3 of it.
        if (offset >= word && offset < word + 8) {
            in.feeds += fmt::format("; byte {} of the word written to token {}", offset - word,
                                    kiv::kTokenResetDataWord);
        }
        // If a byte is added twice the later entry replaces the earlier one.
        hob[byte] = in;
    };
    for (const kiv::HobByte& b : kiv::kResetDataHobBytes)
        add_hob(b.hobByte, b.offset);
    // The copied block is contiguous on both sides: HOB byte kResetDataHobCopyStart + i lands at
    // record offset kResetDataOffset + i.
    for (uint32_t i = 0; i < kiv::kResetDataSize; ++i)
        add_hob(kiv::kResetDataHobCopyStart + i, static_cast<uint32_t>(kiv::kResetDataOffset + i));
    for (auto& [byte, in] : hob)
        out.push_back(std::move(in));
}

// This order, tokens then Setup then HOB, is the order of the list that ExplainInputs gives out.
std::vector<ExplainInput> BuildInputs() {
    std::vector<ExplainInput> out;
    TokenInputs(out);
    SetupInputs(out);
    HobInputs(out);
    return out;
}

// Low byte first, with a two-byte terminator: u"A" becomes 41 00 00 00.
std::vector<uint8_t> Utf16(const char16_t* text) {
    std::vector<uint8_t> out;
    for (; *text != 0; ++text) {
        out.push_back(static_cast<uint8_t>(*text & 0xFF));
        out.push_back(static_cast<uint8_t>(*text >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::string Utf16Text(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Reads pairs of bytes up to a zero unit or the end; an odd last byte is ignored. Units
    // outside ASCII show as a question mark.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned c = bytes[i] | bytes[i + 1] << 8;
        if (c == 0) break;
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return "\"" + out + "\"";
}

uint64_t Max(sim::TokenType type) {
    return sim::TokenTypeMax(type);
}

// The width decides how many digits NumberText prints and how many bits NumberAlternatives flips.
// Types not named here count as 64 bits.
unsigned Bits(sim::TokenType type) {
    switch (type) {
        case sim::TokenType::Bool:
            return 1;
        case sim::TokenType::U8:
            return 8;
        case sim::TokenType::U16:
            return 16;
        case sim::TokenType::U32:
            return 32;
        default:
            return 64;
    }
}

std::string NumberText(uint64_t v, unsigned bits) {
    // Four bits to a digit, rounded up: a boolean prints as 0x1, a byte as 0x01, a 16-bit value as
    // 0x0001.
    return fmt::format("0x{:0{}X}", v, std::max(1u, (bits + 3) / 4));
}

// The token's type on the board (what the board gave), or the driver's.
sim::TokenType TypeOnBoard(const ExplainInput& in, const sim::Board& board) {
    // The board's type comes first, as a board may give a token another type than the driver's
    // table does.
    const auto it = board.tokens.find(in.number);
    if (it != board.tokens.end()) return it->second.type;
    return sim::DriverTokenType(in.number);
}

// The value of a Setup or HOB byte on the board, or none where the board
// has no such byte (no variable or HOB, or past its end).
std::optional<uint8_t> ByteOnBoard(const ExplainInput& in, const sim::Board& board,
                                   std::string* why) {
    if (in.kind == ExplainInput::Kind::Setup) {
        if (!board.setup) {
            *why = "no Setup variable";
            return std::nullopt;
        }
        if (in.number >= board.setup->size) {
            *why = fmt::format("past the end of the {}-byte Setup variable", board.setup->size);
            return std::nullopt;
        }
        // A byte the board does not list has the fill value, so it still counts as present.
        const auto it = board.setup->bytes.find(in.number);
        return it != board.setup->bytes.end() ? it->second : board.setup->fill;
    }
    if (!board.reset_data) {
        *why = "no reset-data HOB";
        return std::nullopt;
    }
    // HOB bytes are numbered from the start of the HOB and the data begins at byte 24: with a data
    // size of 100, bytes 24 to 123 exist. The first test keeps the subtraction from going below
    // zero.
    if (in.number < 24 || in.number - 24 >= board.reset_data->data_size) {
        *why = "past the end of the reset-data HOB";
        return std::nullopt;
    }
    const auto it = board.reset_data->bytes.find(in.number);
    return it != board.reset_data->bytes.end() ? it->second : board.reset_data->fill;
}

}  // namespace

const std::vector<ExplainInput>& ExplainInputs() {
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::vector<ExplainInput> kInputs = BuildInputs();
    return kInputs;
}

std::optional<ExplainInput> FindExplainInput(const std::string& given, std::string* error) {
    // The number after the colon in the one grammar of every input:
    // token:0xD7 is token:215.
    std::string id = given;
    const size_t colon = id.find(':');
    if (colon != std::string::npos) {
        // A part after the colon that is no number leaves the id as given, and the lookup below
        // then fails with a message that quotes it.
        if (const std::optional<uint64_t> n = kiv::ParseNumber(id.substr(colon + 1)))
            id = fmt::format("{}:{}", id.substr(0, colon), *n);
    }
    for (const ExplainInput& in : ExplainInputs()) {
        if (in.id == id) return in;
    }
    const std::string kind = colon == std::string::npos ? "" : id.substr(0, colon);
    // The message depends on how far the id made sense: an unknown kind gets the expected forms, a
    // known kind gets the reason that this number is no input. The error pointer must not be null.
    if (kind != "token" && kind != "setup" && kind != "hob") {
        *error =
            fmt::format("\"{}\" is not an input: expected token:N, setup:OFFSET or hob:BYTE", id);
    } else if (kind == "token") {
        *error = fmt::format("the driver does not read {} (`kivsim tokens` lists the tokens)",
                             id.substr(colon + 1));
    } else if (kind == "setup") {
        *error = fmt::format("the setup bridge copies no Setup byte {}", id.substr(colon + 1));
    } else {
        *error = fmt::format(
            "the configuration build reads no reset-data HOB byte {} (it reads bytes 29 to 47 "
            "and {} to {})",
            id.substr(colon + 1), kiv::kResetDataHobCopyStart, kiv::kResetDataHobCopyEnd - 1);
    }
    return std::nullopt;
}

std::string BoardValue(const ExplainInput& in, const sim::Board& board) {
    if (in.kind == ExplainInput::Kind::Token) {
        const auto it = board.tokens.find(in.number);
        // An unset token is reported as such, so that it can be told from one set to zero.
        if (it == board.tokens.end()) return "not set (reads 0)";
        const sim::BoardToken& t = it->second;
        if (t.type == sim::TokenType::Pointer) {
            if (in.number == kiv::kTokenChipName) return Utf16Text(t.bytes);
            return t.bytes.empty() ? "no buffer" : HexBytes(t.bytes);
        }
        return NumberText(t.value, Bits(t.type));
    }
    std::string why;
    const std::optional<uint8_t> byte = ByteOnBoard(in, board, &why);
    // When the byte does not exist, the reason from ByteOnBoard stands in for the value.
    return byte ? NumberText(*byte, 8) : why;
}

// A chip name: each chip the setup bridge knows, and one it does not.
void ChipNameAlternatives(const std::vector<uint8_t>& current, std::vector<Alternative>& out) {
    // Names are compared as raw bytes with their terminator, so the board's present chip is left
    // out only if its bytes match exactly.
    std::vector<std::vector<uint8_t>> names;
    for (const kiv::SetupChip* chip : kiv::kSetupChips)
        names.push_back(Utf16(chip->name));
    names.push_back(Utf16(u"Other"));
    for (const std::vector<uint8_t>& n : names) {
        if (n != current) out.push_back({Utf16Text(n), std::nullopt, n, {}});
    }
}

// A buffer: each single bit flipped, all zeros and all ones.
void BufferAlternatives(const std::vector<uint8_t>& current, std::vector<Alternative>& out) {
    // Starting with the current value keeps it out, and the set drops repeats. For a one-byte
    // buffer 0x01, flipping bit 0 already gives 0x00, so "all bytes 0x00" adds nothing and 9
    // alternatives remain: 8 flips and 0xFF.
    std::set<std::vector<uint8_t>> seen{current};
    auto bytes = [&](std::vector<uint8_t> b, std::string label) {
        if (seen.insert(b).second) out.push_back({std::move(label), std::nullopt, b, {}});
    };
    for (size_t i = 0; i < current.size(); ++i) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> b = current;
            b[i] ^= static_cast<uint8_t>(1u << bit);
            bytes(b, fmt::format("byte {} bit {} flipped", i, bit));
        }
    }
    bytes(std::vector<uint8_t>(current.size(), 0), "all bytes 0x00");
    bytes(std::vector<uint8_t>(current.size(), 0xFF), "all bytes 0xFF");
}

// A number: every value of a boolean or a byte; each single bit flipped and
// the extremes of a wider one.
void NumberAlternatives(uint64_t current, sim::TokenType type, std::vector<Alternative>& out) {
    const unsigned bits = Bits(type);
    auto number = [&](uint64_t v, std::string label = "") {
        out.push_back({label.empty() ? NumberText(v, bits) : label, v, std::nullopt, {}});
    };
    // Small types are tried in full: a byte yields its 255 other values. The counter is 64 bits
    // wide, so it can pass 255 and end the loop.
    if (bits <= 8) {
        for (uint64_t v = 0; v <= Max(type); ++v) {
            if (v != current) number(v);
        }
        return;
    }
    // For the 16-bit value 0x0001 there are 16 flips. Bit 0 already gives zero, so of the two
    // extremes only the maximum is added.
    std::set<uint64_t> seen{current};
    for (unsigned bit = 0; bit < bits; ++bit) {
        const uint64_t v = current ^ (uint64_t{1} << bit);
        if (seen.insert(v).second)
            number(v, fmt::format("{} (bit {} flipped)", NumberText(v, bits), bit));
    }
    for (uint64_t v : {uint64_t{0}, Max(type)}) {
        if (seen.insert(v).second) number(v);
    }
}

std::vector<Alternative> Alternatives(const ExplainInput& in, const sim::Board& board) {
    std::vector<Alternative> out;
    if (in.kind != ExplainInput::Kind::Token) {
        std::string why;
        const std::optional<uint8_t> current = ByteOnBoard(in, board, &why);
        // A byte that the board has gives 255 alternatives; one it lacks gives all 256, because
        // there is no current value to leave out.
        for (unsigned v = 0; v <= 0xFF; ++v) {
            if (!current || v != *current) out.push_back({NumberText(v, 8), v, std::nullopt, {}});
        }
        return out;
    }
    const auto it = board.tokens.find(in.number);
    const sim::TokenType type = TypeOnBoard(in, board);
    // An unset or empty buffer yields no alternatives, as there are no bytes to flip, but an unset
    // chip name still gets all the names.
    if (type == sim::TokenType::Pointer) {
        if (in.number == kiv::kTokenChipName) {
            ChipNameAlternatives(
                it != board.tokens.end() ? it->second.bytes : std::vector<uint8_t>{}, out);
        } else if (it != board.tokens.end() && !it->second.bytes.empty()) {
            BufferAlternatives(it->second.bytes, out);
        }
        return out;
    }
    // An unset token reads as 0, so 0 is its current value here and is not offered.
    NumberAlternatives(it != board.tokens.end() ? it->second.value : 0, type, out);
    return out;
}

namespace {

// The alternative in place of the input's value in the board `b` was made
// from, `board` (and those it sets at the same time in place of theirs).
void SetAlternative(sim::Board& b, const sim::Board& board, const ExplainInput& in,
                    const Alternative& alt);

}  // namespace

sim::Board WithAlternative(const sim::Board& board, const ExplainInput& in,
                           const Alternative& alt) {
    // Works on a copy and leaves the caller's board as it was. Booter calls SetAlternative
    // directly to avoid this copy.
    sim::Board b = board;
    SetAlternative(b, board, in, alt);
    return b;
}

namespace {

void SetAlternative(sim::Board& b, const sim::Board& board, const ExplainInput& in,
                    const Alternative& alt) {
    switch (in.kind) {
        case ExplainInput::Kind::Token: {
            sim::BoardToken t;
            // The type is looked up in the board before the change, so a number keeps the type the
            // board gave the token.
            t.type = TypeOnBoard(in, board);
            // An alternative without bytes must have a value, since the optional is read unchecked
            // here and in the two cases below.
            if (alt.bytes) {
                t.type = sim::TokenType::Pointer;
                t.bytes = *alt.bytes;
            } else {
                t.value = *alt.value;
            }
            b.tokens[in.number] = t;
            break;
        }
        case ExplainInput::Kind::Setup:
            // A board without the variable gets one with nothing chosen but
            // this byte.
            if (!b.setup) b.setup.emplace();
            b.setup->bytes[in.number] = static_cast<uint8_t>(*alt.value);
            break;
        case ExplainInput::Kind::Hob:
            // A board without the HOB gets the default board's, which
            // carries the default image's bytes.
            if (!b.reset_data) b.reset_data = sim::DefaultBoard().reset_data;
            // Covers a default board that itself has no HOB, so the write below has somewhere to
            // go.
            if (!b.reset_data) b.reset_data.emplace();
            b.reset_data->bytes[in.number] = static_cast<uint8_t>(*alt.value);
            break;
    }
    // The nested call gets the changed board as its reference too, so it sees what has been set so
    // far. If two entries set the same input, the later one stands.
    for (const AlsoSet& also : alt.also)
        SetAlternative(b, b, also.input, also.alternative);
}

// A change of a record field wider than eight bytes (the facts give it as
// hex bytes) as the bytes that changed.
void Narrow(std::vector<FactChange>& changes) {
    std::vector<FactChange> out;
    for (FactChange& c : changes) {
        // Numbers in the facts begin with "0x" and wide fields are bare hex, which is how they are
        // told apart. The two texts must also have the same even length to be compared in pairs of
        // digits.
        const bool bytes = c.section == "record" && !c.was.empty() && !c.now.empty() &&
                           c.was.rfind("0x", 0) != 0 && c.now.rfind("0x", 0) != 0 &&
                           c.was.size() == c.now.size() && c.was.size() % 2 == 0;
        if (!bytes) {
            out.push_back(std::move(c));
            continue;
        }
        for (size_t i = 0; i < c.was.size(); i += 2) {
            // Two digits make one byte: for key F, "0011" against "0012" yields the single change
            // F[1] from 0x11 to 0x12.
            if (c.was.compare(i, 2, c.now, i, 2) == 0) continue;
            out.push_back({c.section, fmt::format("{}[{}]", c.key, i / 2),
                           "0x" + c.was.substr(i, 2), "0x" + c.now.substr(i, 2), ""});
        }
    }
    changes = std::move(out);
}

// Drops the record changes that merely repeat the input's own value in its own field, and those of
// the inputs set with it, so what remains are side effects.
AlternativeResult Compared(const ExplainInput& in, const Alternative& alt,
                           std::vector<FactChange> changes) {
    AlternativeResult r;
    r.alternative = alt;
    r.changes = std::move(changes);
    // Must come before the filter: OwnBytes names the bytes of a wide field one by one, and those
    // names match only after the field has been split.
    Narrow(r.changes);
    auto own = [&](const std::string& key) {
        if (std::find(in.own.begin(), in.own.end(), key) != in.own.end()) return true;
        return std::any_of(alt.also.begin(), alt.also.end(), [&](const AlsoSet& a) {
            return std::find(a.input.own.begin(), a.input.own.end(), key) != a.input.own.end();
        });
    };
    std::erase_if(r.changes,
                  [&](const FactChange& c) { return c.section == "record" && own(c.key); });
    // Judged on the filtered list, which still has all outcome changes because the filter touches
    // the record section alone.
    r.outcome_changes = std::any_of(r.changes.begin(), r.changes.end(),
                                    [](const FactChange& c) { return c.section == "outcome"; });
    return r;
}

// One boot to do, as an index into the inputs and an index into that input's alternatives.
struct Unit {
    size_t input;
    size_t alternative;
};

void Notes(const sim::Board& board, std::vector<InputResult>& results);

// What SetAlternative changes in a board, put back as it was when this
// goes: the input's token, Setup byte or HOB byte (and the variable or HOB
// where the board had none), and those of the inputs set with it.
class Undo {
  public:
    Undo(sim::Board& board, const ExplainInput& in, const Alternative& alt) : board_(board) {
        // Saving everything in the constructor, before any change, means an input named twice is
        // saved with its original value both times.
        Save(in, alt);
    }
    ~Undo() {
        // Runs when the object goes out of scope, so the board is put back even if the boot
        // throws.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            Restore(*it);
    }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

  private:
    struct Saved {
        ExplainInput::Kind kind;
        uint64_t number;
        bool had_place;  // the variable or the HOB (a token's place is always there)
        std::optional<sim::BoardToken> token;
        std::optional<uint8_t> byte;
    };

    template <typename Map>
    static auto Old(const Map& map, uint64_t key) {
        const auto it = map.find(key);
        // An absent key is remembered as absent. Put then erases it, since an unset token or byte
        // is not the same as one holding zero.
        return it != map.end() ? std::optional(it->second) : std::nullopt;
    }
    template <typename Map, typename Value>
    static void Put(Map& map, uint64_t key, const std::optional<Value>& old) {
        if (old) {
            map[key] = *old;
        } else {
            map.erase(key);
        }
    }

    void Save(const ExplainInput& in, const Alternative& alt) {
        Saved s{in.kind, in.number, true, std::nullopt, std::nullopt};
        switch (in.kind) {
            case ExplainInput::Kind::Token:
                s.token = Old(board_.tokens, in.number);
                break;
            case ExplainInput::Kind::Setup:
                // Without a variable or HOB there is no byte to save. Restore then removes the
                // whole thing, including default bytes that SetAlternative brought in.
                s.had_place = board_.setup.has_value();
                if (s.had_place) s.byte = Old(board_.setup->bytes, in.number);
                break;
            case ExplainInput::Kind::Hob:
                s.had_place = board_.reset_data.has_value();
                if (s.had_place) s.byte = Old(board_.reset_data->bytes, in.number);
                break;
        }
        saved_.push_back(std::move(s));
        // Follows the nested inputs just as SetAlternative does; a change made there and not saved
        // here would leak into later boots.
        for (const AlsoSet& also : alt.also)
            Save(also.input, also.alternative);
    }

    void Restore(const Saved& s) {
        switch (s.kind) {
            case ExplainInput::Kind::Token:
                Put(board_.tokens, s.number, s.token);
                break;
            case ExplainInput::Kind::Setup:
                if (!s.had_place) {
                    board_.setup.reset();
                } else {
                    Put(board_.setup->bytes, s.number, s.byte);
                }
                break;
            case ExplainInput::Kind::Hob:
                if (!s.had_place) {
                    board_.reset_data.reset();
                } else {
                    Put(board_.reset_data->bytes, s.number, s.byte);
                }
                break;
        }
    }

    // Held by reference, so the board must outlive this object.
    sim::Board& board_;
    std::vector<Saved> saved_;
};

// Boots one board after another on one platform of this process, reset
// between boots (the same memory, so the same addresses), and compares
// each boot with the first, the board as it is, in flat form.
class Booter {
  public:
    explicit Booter(const sim::Board& board)
        : platform_(std::make_unique<sim::BoardPlatform>(board)) {
        // The first boot is the baseline. It has to run before any alternative goes in, since
        // later boots are measured against it.
        Run([&](const sim::BootResult& result, const Recorder& recorder) {
            baseline_.emplace(*platform_, result, recorder);
        });
    }

    // What the board with the alternative in place changes.
    std::vector<FactChange> Changes(const sim::Board& board, const ExplainInput& in,
                                    const Alternative& alt) {
        // The platform's board is the board as it is between boots: the
        // alternative goes in for this boot and comes out after it, instead
        // of the whole board (its Setup and HOB bytes) copied for each.
        const Undo undo(platform_->board, in, alt);
        // Placed after the Undo above, which has to see the old values. The board passed in must
        // be the one this Booter was made from.
        SetAlternative(platform_->board, board, in, alt);
        platform_->Reset();
        std::vector<FactChange> changes;
        // The comparison happens inside the callback, while the platform still holds this boot's
        // state and the alternative is in place.
        Run([&](const sim::BootResult& result, const Recorder& recorder) {
            changes = baseline_->Compare(*platform_, result, recorder);
        });
        return changes;
    }

  private:
    template <typename Then>
    void Run(const Then& then) {
        // The writes of the board's calls come from the write sequence; no
        // fact holds the contexts a register was written in.
        Recorder recorder(*platform_,
                          RecorderOptions{!platform_->board.calls.empty(), nullptr, false, false});
        // The recorder is set up before the boot to catch its first accesses, and stopped before
        // the results are read.
        const sim::BootResult result = platform_->Boot();
        recorder.Stop();
        then(result, recorder);
    }

    std::unique_ptr<sim::BoardPlatform> platform_;
    // Optional because it can be built only from a finished boot, which needs the platform first.
    std::optional<FactBaseline> baseline_;
};

json ChangeJson(const FactChange& c) {
    // A change travels as an array of five strings. ChangeOf reads them back by position, so the
    // two must keep the same order.
    return json::array({c.section, c.key, c.was, c.now, c.name});
}

FactChange ChangeOf(const json& j) {
    return {j[0].get<std::string>(), j[1].get<std::string>(), j[2].get<std::string>(),
            j[3].get<std::string>(), j[4].get<std::string>()};
}

// One process's share of the units: every `step`-th from `first`.
void Work(const sim::Board& board, const std::vector<ExplainInput>& inputs,
          const std::vector<std::vector<Alternative>>& alternatives, const std::vector<Unit>& units,
          size_t first, size_t step,
          const std::function<void(size_t, const AlternativeResult&)>& done) {
    // Each process boots its own baseline, so no platform state is shared between workers.
    Booter booter(board);
    // Units are dealt out in turn: with 10 units and a step of 3, the process starting at 1 does
    // units 1, 4 and 7. FinishWorkers repeats this sum to find what a failed worker owed.
    for (size_t u = first; u < units.size(); u += step) {
        const ExplainInput& in = inputs[units[u].input];
        const Alternative& alt = alternatives[units[u].input][units[u].alternative];
        done(u, Compared(in, alt, booter.Changes(board, in, alt)));
    }
}

// The alternatives of each input, one unit of work for each, and the
// results they go into.
struct Plan {
    std::vector<std::vector<Alternative>> alternatives;
    std::vector<Unit> units;
    std::vector<InputResult> results;

    void Store(size_t u, const AlternativeResult& r) {
        // The slot was made by MakePlan, so results may arrive in any order and still end up in
        // the order of the plan.
        results[units[u].input].alternatives[units[u].alternative] = r;
    }
};

Plan MakePlan(const sim::Board& board, const std::vector<ExplainInput>& inputs,
              const std::vector<std::vector<Alternative>>* chosen) {
    Plan plan;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Chosen alternatives, if given, need one list for each input, in the same order.
        plan.alternatives.push_back(chosen != nullptr ? (*chosen)[i]
                                                      : Alternatives(inputs[i], board));
        for (size_t a = 0; a < plan.alternatives.back().size(); ++a)
            plan.units.push_back({i, a});
        InputResult r;
        r.input = inputs[i];
        r.board_value = BoardValue(inputs[i], board);
        // Slots are made up front with default contents, to be filled by Store.
        r.alternatives.resize(plan.alternatives.back().size());
        plan.results.push_back(std::move(r));
    }
    return plan;
}

// One byte per unit, shared with the workers, set once the unit is booted:
// what the progress line counts.
class UnitsDone {
  public:
    // No units, no sharing: nothing is counted.
    explicit UnitsDone(size_t units) : size_(units) {
        if (units == 0) return;
        // The mapping is shared, so marks made by forked workers show up in the parent; it must
        // therefore exist before the first fork. If it fails, done_ stays null and the count stays
        // at zero while the work goes on.
        void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) done_ = static_cast<volatile unsigned char*>(p);
    }
    ~UnitsDone() {
        if (done_ != nullptr) munmap(const_cast<unsigned char*>(done_), size_);
    }
    UnitsDone(const UnitsDone&) = delete;
    UnitsDone& operator=(const UnitsDone&) = delete;
    void Mark(size_t u) {
        // Each unit has its own byte, so workers write to different places and need no lock.
        if (done_ != nullptr) done_[u] = 1;
    }
    ExplainProgress Count(const Plan& plan) const {
        ExplainProgress p;
        p.inputs_total = plan.results.size();
        p.boots_total = plan.units.size();
        // Counts down the alternatives still open for each input. With inputs of 3 and 0
        // alternatives and one unit marked, this gives 1 boot and 1 finished input, the empty one.
        std::vector<size_t> left(plan.results.size());
        for (size_t i = 0; i < plan.results.size(); ++i)
            left[i] = plan.alternatives[i].size();
        for (size_t u = 0; u < plan.units.size(); ++u) {
            if (done_ == nullptr || done_[u] == 0) continue;
            ++p.boots;
            --left[plan.units[u].input];
        }
        for (size_t n : left)
            p.inputs += n == 0 ? 1 : 0;
        return p;
    }

  private:
    size_t size_;
    volatile unsigned char* done_ = nullptr;
};

// A worker process: its share of the units, each result a line of JSON in
// its temporary file.
struct Child {
    pid_t pid;
    // Opened before the fork, so the worker writes and the parent reads through the same open
    // file.
    std::FILE* out;
    unsigned k;  // from 0
};

// The workers running, for the signal handler: a signal that ends kivsim
// ends them too, and they are reaped before kivsim goes.
constexpr size_t kMaxWorkers = 1024;
// The handler looks at entries below this count only, so a process id is stored before the count
// goes up.
volatile sig_atomic_t g_worker_count = 0;
pid_t g_workers[kMaxWorkers];

extern "C" void EndWorkers(int signal) {
    // The handler may interrupt any call, so errno is put back for the code it returns to.
    const int saved = errno;
    // All workers are killed before the first wait, so none runs on while another is being reaped.
    for (sig_atomic_t k = 0; k < g_worker_count; ++k)
        kill(g_workers[k], SIGKILL);
    for (sig_atomic_t k = 0; k < g_worker_count; ++k) {
        while (waitpid(g_workers[k], nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    g_worker_count = 0;
    errno = saved;
    // Ends kivsim as the signal would have.
    std::signal(signal, SIG_DFL);
    // The signal is blocked while its own handler runs, so the raised one takes effect on return,
    // with the default action now in place.
    raise(signal);
}

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Installs the handler while the workers run; restores what was there.
class WorkerGuard {
  public:
    WorkerGuard() {
        struct sigaction action {};
        action.sa_handler = EndWorkers;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &action, &previous_[i]);
    }
    ~WorkerGuard() {
        // Cleared before the old handlers return, so a late signal cannot make EndWorkers kill
        // process ids that have already been reaped.
        g_worker_count = 0;
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
    WorkerGuard(const WorkerGuard&) = delete;
    WorkerGuard& operator=(const WorkerGuard&) = delete;

  private:
    struct sigaction previous_[std::size(kEndingSignals)]{};
};

Child StartWorker(const sim::Board& board, const std::vector<ExplainInput>& inputs,
                  const Plan& plan, unsigned k, unsigned jobs, UnitsDone& units_done) {
    // Keeps the index into g_workers within the array.
    if (static_cast<size_t>(g_worker_count) >= kMaxWorkers)
        throw std::runtime_error("explain: too many workers");
    // The file has no lasting name and disappears when it is closed, so there is nothing to clean
    // up after a crash.
    std::FILE* out = std::tmpfile();
    if (out == nullptr)
        throw std::runtime_error(
            fmt::format("explain: no temporary file: {}", std::strerror(errno)));
    // Taken before the fork, so the worker can tell whether its parent is still the same process.
    const pid_t parent = getpid();
    // The signals stay blocked until the worker is in the list, so that a
    // signal between fork and the list cannot leave it behind.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int signal : kEndingSignals)
        sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &before);
    const pid_t pid = fork();
    if (pid < 0) {
        // Saved first, because the calls that follow may overwrite errno before the message is
        // made.
        const int error = errno;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        std::fclose(out);
        throw std::runtime_error(fmt::format("explain: fork: {}", std::strerror(error)));
    }
    if (pid == 0) {
        // A worker dies with kivsim, however kivsim ends; one whose parent
        // went before this line has no one to report to.
        for (int signal : kEndingSignals)
            std::signal(signal, SIG_DFL);
        // Unblocked only after the defaults are back: with the inherited handler a signal would
        // make this worker kill the siblings in its copy of the list.
        sigprocmask(SIG_SETMASK, &before, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers a parent that ends after the prctl call; this check covers one
        // that ended before it.
        if (getppid() != parent) _exit(4);
        int status = 0;
        try {
            Work(board, inputs, plan.alternatives, plan.units, k, jobs,
                 [&](size_t u, const AlternativeResult& r) {
                     json changes = json::array();
                     // Only the unit's index, the outcome flag and the changes are sent. The
                     // parent has the alternative itself in its plan.
                     for (const FactChange& c : r.changes)
                         changes.push_back(ChangeJson(c));
                     // dump without indentation stays on one line and escapes newlines inside
                     // strings, so a newline marks the end of a result. Each line is flushed at
                     // once, so it survives if the worker dies on a later unit.
                     const std::string line =
                         json{{"u", u}, {"o", r.outcome_changes}, {"c", changes}}.dump() + "\n";
                     if (std::fwrite(line.data(), 1, line.size(), out) != line.size() ||
                         std::fflush(out) != 0)
                         throw std::runtime_error("explain: a worker's file cannot be written");
                     // Marked after the line is written, so the progress count does not run ahead
                     // of the results in the file.
                     units_done.Mark(u);
                 });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kivsim: explain worker %u: %s\n", k + 1, e.what());
            status = 4;
        }
        std::fflush(stderr);
        // _exit skips the destructors and exit handlers that belong to the parent, of which the
        // worker has copies.
        _exit(status);
    }
    // The id goes in before the count is raised, and the signals are still blocked, so the handler
    // cannot see a half-made entry.
    g_workers[g_worker_count] = pid;
    g_worker_count = g_worker_count + 1;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return {pid, out, k};
}

// How a worker ended, in words; "" when it finished.
std::string WorkerEnd(const Child& c, int status) {
    // Workers count from 0 inside and from 1 in messages, hence the k + 1 below.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = sigabbrev_np(signal);
        return fmt::format("worker {} ended on signal {} (SIG{}, {})", c.k + 1, signal,
                           name != nullptr ? name : "?", strsignal(signal));
    }
    return fmt::format("worker {} exited with status {}", c.k + 1, WEXITSTATUS(status));
}

// A worker's results, read back from its file: every whole line it wrote.
void ReadWorker(const Child& c, Plan& plan, std::set<size_t>& done) {
    // Parent and worker share one file position, which the writing left at the end.
    std::rewind(c.out);
    char* line = nullptr;
    size_t size = 0;
    ssize_t got = 0;
    while ((got = getline(&line, &size, c.out)) > 0) {
        if (line[got - 1] != '\n') break;  // cut short as the worker died
        json j;
        try {
            // A line that does not parse ends the reading, but the results before it are kept.
            j = json::parse(line);
        } catch (const json::exception&) {
            break;
        }
        const size_t u = j["u"].get<size_t>();
        AlternativeResult r;
        r.alternative = plan.alternatives[plan.units[u].input][plan.units[u].alternative];
        r.outcome_changes = j["o"].get<bool>();
        for (const json& change : j["c"])
            r.changes.push_back(ChangeOf(change));
        plan.Store(u, r);
        // Noted so that FinishWorkers can tell which of a failed worker's units were done.
        done.insert(u);
    }
    std::free(line);
}

// Waits for every worker and reads what each did; throws ExplainFailure
// naming the workers that did not finish and the inputs left unbooted.
void FinishWorkers(const std::vector<Child>& children, Plan& plan, unsigned jobs) {
    std::vector<std::string> ends;
    std::set<size_t> done;
    std::vector<size_t> failed;
    for (const Child& c : children) {
        int status = 0;
        // The wait comes before the reading, so the file is complete by then. A wait broken off by
        // a signal is tried again.
        while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
        const std::string end = WorkerEnd(c, status);
        // A failed worker's file is read as well, so the message lists only the inputs it really
        // left open.
        ReadWorker(c, plan, done);
        if (!end.empty()) {
            ends.push_back(end);
            failed.push_back(c.k);
        }
    }
    // Reached with nothing in the list when all workers exited with status 0.
    if (ends.empty()) return;
    std::vector<std::string> unbooted;
    for (size_t k : failed) {
        // The same units that Work gave worker k, so jobs must be the number the workers were
        // started with. An input is listed once, however many of its alternatives are missing.
        for (size_t u = k; u < plan.units.size(); u += jobs) {
            if (done.count(u) != 0) continue;
            const std::string& id = plan.results[plan.units[u].input].input.id;
            if (std::find(unbooted.begin(), unbooted.end(), id) == unbooted.end())
                unbooted.push_back(id);
        }
    }
    // Units were collected worker by worker, which mixes the inputs, so they are put back in the
    // order of the plan.
    std::sort(unbooted.begin(), unbooted.end(), [&](const std::string& a, const std::string& b) {
        auto index = [&](const std::string& id) {
            for (size_t i = 0; i < plan.results.size(); ++i)
                if (plan.results[i].input.id == id) return i;
            return plan.results.size();
        };
        return index(a) < index(b);
    });
    // The list can be empty: a worker may fail after its last result was written.
    throw ExplainFailure(fmt::format(
        "explain: {}; {} input(s) left unbooted: {}", fmt::join(ends, "; "), unbooted.size(),
        unbooted.empty() ? std::string("(none)") : fmt::format("{}", fmt::join(unbooted, ", "))));
}

}  // namespace

std::vector<InputResult> ExplainBoard(const sim::Board& board,
                                      const std::vector<ExplainInput>& inputs, unsigned jobs,
                                      const std::vector<std::vector<Alternative>>* chosen,
                                      const ExplainProgressFn& progress) {
    Plan plan = MakePlan(board, inputs, chosen);
    // The shared bytes are needed only when someone wants progress.
    UnitsDone units_done(progress ? plan.units.size() : 0);
    // Between one job and one for each unit: 8 jobs for 3 units become 3, and 0 jobs or 0 units
    // become 1.
    jobs = static_cast<unsigned>(
        std::min<size_t>(std::max(jobs, 1u), std::max<size_t>(plan.units.size(), 1)));
    // A single job boots in this process, with no fork, no temporary files and no signal handlers.
    if (jobs == 1) {
        // Counted as the boots are done: nothing is booted yet.
        ExplainProgress counted = units_done.Count(plan);
        std::vector<size_t> left;
        for (const std::vector<Alternative>& a : plan.alternatives)
            left.push_back(a.size());
        Work(board, inputs, plan.alternatives, plan.units, 0, 1,
             [&](size_t u, const AlternativeResult& r) {
                 plan.Store(u, r);
                 if (progress) {
                     ++counted.boots;
                     // An input counts as finished when its last alternative is done; those with
                     // no alternatives were counted at the start.
                     if (--left[plan.units[u].input] == 0) ++counted.inputs;
                     progress(counted);
                 }
             });
        Notes(board, plan.results);
        return std::move(plan.results);
    }
    std::vector<Child> children;
    // Text still buffered would be copied into each worker by the fork, and could be printed more
    // than once.
    std::fflush(stdout);
    std::fflush(stderr);
    {
        // Installed before the first worker starts and removed at the end of this block, after all
        // of them have been reaped.
        const WorkerGuard guard;
        try {
            for (unsigned k = 0; k < jobs; ++k)
                children.push_back(StartWorker(board, inputs, plan, k, jobs, units_done));
        } catch (...) {
            // If a worker cannot be started, those already running are killed, reaped and their
            // files closed here, because the Closer below does not exist yet.
            for (const Child& c : children)
                kill(c.pid, SIGKILL);
            for (const Child& c : children) {
                while (waitpid(c.pid, nullptr, 0) < 0 && errno == EINTR) {
                }
                std::fclose(c.out);
            }
            throw;
        }
        // Closes the files on the normal way out and also when FinishWorkers throws.
        struct Closer {
            const std::vector<Child>& children;
            ~Closer() {
                for (const Child& c : children)
                    std::fclose(c.out);
            }
        } closer{children};
        if (progress) {
            // Look in on the workers ten times a second until each has
            // ended; their statuses stay for FinishWorkers to collect.
            for (const Child& c : children) {
                for (;;) {
                    // With WNOHANG, waitid returns 0 for a worker still running and leaves the
                    // process id at zero, so the cleared struct tells the two cases apart. An
                    // error other than EINTR ends the loop, as it would only repeat.
                    siginfo_t info{};
                    const int r = waitid(P_PID, c.pid, &info, WEXITED | WNOHANG | WNOWAIT);
                    if ((r == 0 && info.si_pid == c.pid) || (r < 0 && errno != EINTR)) break;
                    progress(units_done.Count(plan));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        }
        // Throws if a worker failed, in which case no partial results are returned and no notes
        // are made.
        FinishWorkers(children, plan, jobs);
    }
    Notes(board, plan.results);
    // The results are a member of plan, so they would be copied without the explicit move.
    return std::move(plan.results);
}

namespace {

std::string ChipOnBoard(const sim::Board& board) {
    const auto it = board.tokens.find(kiv::kTokenChipName);
    // A token that is missing or not a pointer gives an empty name. The text is decoded as in
    // Utf16Text but without quotes, so that it can be compared with the names in the tables.
    if (it == board.tokens.end() || it->second.type != sim::TokenType::Pointer) return "";
    std::string out;
    for (size_t i = 0; i + 1 < it->second.bytes.size(); i += 2) {
        const unsigned c = it->second.bytes[i] | it->second.bytes[i + 1] << 8;
        if (c == 0) break;
        out += static_cast<char>(c < 0x80 ? c : '?');
    }
    return out;
}

// Why inputs that change nothing have no effect, where the tables and one
// boot of the board tell it.
void Notes(const sim::Board& board, std::vector<InputResult>& results) {
    // An input with no alternatives was not tested, so it does not count as having no effect.
    auto quiet = [](const InputResult& r) {
        return !r.alternatives.empty() &&
               std::all_of(r.alternatives.begin(), r.alternatives.end(),
                           [](const AlternativeResult& a) { return a.changes.empty(); });
    };
    // Saves the extra boot below when there is nothing to explain.
    if (std::none_of(results.begin(), results.end(), quiet)) return;
    std::set<uint64_t> written;
    {
        const Run run(board, RunOptions{false, nullptr, false});
        // Collects the tokens the driver itself wrote during a boot of the unchanged board.
        for (const auto& [number, view] : run.analysis().tokens) {
            if (view.written) written.insert(number);
        }
    }
    const std::string chip = ChipOnBoard(board);
    // Stays null if the board's chip name matches no entry, and then none of the Setup bytes is
    // copied.
    const kiv::SetupChip* handler = nullptr;
    for (const kiv::SetupChip* c : kiv::kSetupChips) {
        std::string name;
        for (const char16_t* p = c->name; *p != 0; ++p)
            name += static_cast<char>(*p);
        if (name == chip) handler = c;
    }
    for (InputResult& r : results) {
        if (!quiet(r)) continue;
        const ExplainInput& in = r.input;
        if (in.kind == ExplainInput::Kind::Token && written.count(in.number) != 0) {
            r.note =
                "the driver writes this token before it reads it (the setup bridge copies "
                "the Setup variable into it), so the board's value never counts";
        } else if (in.kind == ExplainInput::Kind::Setup && handler == nullptr) {
            r.note = fmt::format(
                "the chip name (token 1) is \"{}\", which no setup handler matches, so no Setup "
                "byte is copied",
                chip);
        } else if (in.kind == ExplainInput::Kind::Setup) {
            bool copied = false;
            // A byte reaches the driver in one of two ways: through a token in the handler's list,
            // or through the first peripheralBytes rows of the peripheral table. Both have to be
            // checked before saying that it is not copied.
            for (uint32_t i = 0; i < handler->count; ++i) {
                const kiv::SetupToken* row = kiv::SetupTokenFind(handler->order[i]);
                copied |= row != nullptr && row->setupByte == in.number;
            }
            for (uint8_t k = 0; k < handler->peripheralBytes; ++k)
                copied |= kiv::kPeripheralBits[k].setupByte == in.number;
            // If the handler does copy the byte, these tables do not tell why it has no effect,
            // and no note is given.
            if (!copied) {
                r.note = fmt::format("the {} handler does not copy this byte", chip);
            }
        }
    }
}

}  // namespace

// Picks the inputs of part k of n, with k counted from 1, so that the parts have roughly equal
// numbers of boots. An input is not split, and each falls in exactly one part, provided all parts
// are computed from the same inputs and board.
std::vector<ExplainInput> Shard(const std::vector<ExplainInput>& inputs, const sim::Board& board,
                                unsigned k, unsigned n) {
    std::vector<size_t> boots;
    size_t total = 0;
    for (const ExplainInput& in : inputs) {
        boots.push_back(Alternatives(in, board).size());
        total += boots.back();
    }
    std::vector<ExplainInput> out;
    size_t before = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // The shard in which the input's first boot falls.
        const size_t shard = total == 0 ? 1 : std::min<size_t>(before * n / total + 1, n);
        if (shard == k) out.push_back(inputs[i]);
        before += boots[i];
    }
    return out;
}

}  // namespace kivsim
