/*
 * Turns the JSON text of a board file into a checked Board. The text is read whole, scanned once
 * for keys given twice, parsed, and then walked along a table of known keys whose setters write
 * into the board through a BoardTarget. A file is laid over a base board, so a key it leaves out
 * keeps the base's value. Once the keys are in, the platform is built on trial, as some faults
 * show only when the parts meet. Failures found here are thrown as BoardError, naming the file
 * and, where known, a key path or a line and column.
 */
#include "board/board_json.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "board/board_keys.h"
#include "firmware/guid_text.h"
#include "regmap/number.h"

namespace sim {
namespace {

using nlohmann::json;

// The values of a board file, each checked, and errors that name the file
// and the key path.
class Reader {
  public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    // Callers go on without an else or a return after it, so it must not come back.
    [[noreturn]] void Fail(const std::string& path, const std::string& message) const {
        throw BoardError(fmt::format("{}: {}: {}", file_, path.empty() ? "(top)" : path, message));
    }

    static std::string Join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }

    uint64_t ParseNumberText(const std::string& text, const std::string& path) const {
        if (text.empty()) Fail(path, "expected a number");
        const kiv::NumberRead r = kiv::ReadNumber(text);
        if (r.fault == kiv::NumberFault::OutOfRange)
            Fail(path, fmt::format("\"{}\" is out of range", text));
        if (r.fault != kiv::NumberFault::None)
            Fail(path, fmt::format("\"{}\" is not a number", text));
        return r.value;
    }

    uint64_t Number(const json& j, const std::string& path, uint64_t max = ~uint64_t{0}) const {
        uint64_t value = 0;
        // Unsigned is asked first because is_number_integer() is true of unsigned numbers too, and
        // a value of 2^63 or more would turn negative through int64_t. A number with a fraction is
        // neither and ends in the last branch.
        if (j.is_number_unsigned()) {
            value = j.get<uint64_t>();
        } else if (j.is_number_integer()) {
            if (j.get<int64_t>() < 0) Fail(path, "must not be negative");
            value = static_cast<uint64_t>(j.get<int64_t>());
        } else if (j.is_string()) {
            value = ParseNumberText(j.get<std::string>(), path);
        } else {
            Fail(path, "expected a number or a string such as \"0x1F\"");
        }
        if (value > max)
            Fail(path, fmt::format("{:#x} is out of range (at most {:#x})", value, max));
        return value;
    }

    uint64_t Key(const std::string& key, const std::string& path, uint64_t max) const {
        const uint64_t value = ParseNumberText(key, path);
        if (value > max) Fail(path, fmt::format("{} is out of range (at most {:#x})", key, max));
        return value;
    }

    bool Bool(const json& j, const std::string& path) const {
        if (!j.is_boolean()) Fail(path, "expected true or false");
        return j.get<bool>();
    }

    std::string String(const json& j, const std::string& path) const {
        if (!j.is_string()) Fail(path, "expected a string");
        return j.get<std::string>();
    }

    // White space is skipped wherever it stands, even inside a pair: "0A 1b" and "0 A1B" both give
    // 0A 1B. An odd count of digits is refused, so "ABC" is an error rather than two bytes.
    std::vector<uint8_t> Hex(const json& j, const std::string& path) const {
        const std::string text = String(j, path);
        std::string digits;
        for (char c : text) {
            if (std::isspace(static_cast<unsigned char>(c))) continue;
            if (!std::isxdigit(static_cast<unsigned char>(c))) Fail(path, "expected hex digits");
            digits += c;
        }
        if (digits.size() % 2 != 0) Fail(path, "hex bytes need an even number of digits");
        std::vector<uint8_t> out;
        for (size_t i = 0; i < digits.size(); i += 2) {
            out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        }
        return out;
    }

  private:
    std::string file_;
};

// Reads a board file along the key table: at every object a key that no
// row names is an error, then the rows below it are read in table order.
class Walker {
  public:
    Walker(const Reader& reader, BoardTarget& target) : r_(reader), t_(target) {}

    // `parent` is the object's path in the key table and `path` its path in the file; they differ
    // inside lists, where the table has ".*" and the file an index. Unknown and missing keys are
    // found before a value of this object is set. Values are then read in table order, so a setter
    // can count on the rows above its own having been dealt with.
    void Object(std::string_view parent, const json& j, const std::string& path) const {
        if (!j.is_object()) r_.Fail(path, "expected an object");
        const std::vector<const BoardKey*> keys = Children(parent);
        for (auto it = j.begin(); it != j.end(); ++it) {
            // The top level may name its JSON Schema, as editors read it.
            if (parent.empty() && it.key() == kSchemaKey) continue;
            if (std::none_of(keys.begin(), keys.end(),
                             [&](const BoardKey* k) { return k->Name() == it.key(); })) {
                r_.Fail(Reader::Join(path, it.key()), "unknown key");
            }
        }
        for (const BoardKey* k : keys) {
            // `missing` is both the mark of a required key and its message. The error names the
            // object, as the key itself is not there.
            if (k->missing != nullptr && !j.contains(std::string(k->Name()))) {
                r_.Fail(path, k->missing);
            }
        }
        for (const BoardKey* k : keys) {
            const std::string name(k->Name());
            if (auto it = j.find(name); it != j.end()) Value(*k, *it, Reader::Join(path, name));
        }
    }

  private:
    // Keeps table order, on which Object's reading order and the choice of the first row for a
    // shorthand item both rest.
    static std::vector<const BoardKey*> Children(std::string_view parent) {
        std::vector<const BoardKey*> out;
        for (const BoardKey& k : BoardKeys()) {
            if (k.Parent() == parent) out.push_back(&k);
        }
        return out;
    }

    void Value(const BoardKey& k, const json& j, const std::string& path) const {
        // Null is settled before the shapes are looked at. For a key that is not nullable it goes
        // on and fails there as a value of the wrong type.
        if (k.nullable && j.is_null()) {
            k.on_null(t_);
            return;
        }
        switch (k.shape) {
            case KeyShape::Object:
                // on_enter runs before the first key is read and Finish after the last, so
                // on_finish can judge the object as a whole.
                if (k.on_enter != nullptr) k.on_enter(t_);
                Object(k.path, j, path);
                Finish(k, path);
                return;
            case KeyShape::Number: {
                const uint64_t v = r_.Number(j, path, k.max);
                if (k.bound.message != nullptr && !k.bound.Holds(v)) r_.Fail(path, k.bound.message);
                k.number(t_, v);
                return;
            }
            case KeyShape::Bool:
                k.flag(t_, r_.Bool(j, path));
                return;
            case KeyShape::String: {
                const std::string text = r_.String(j, path);
                if (k.choices != nullptr) {
                    std::string list;
                    bool known = false;
                    for (const char* const* c = k.choices; *c != nullptr; ++c) {
                        known |= text == *c;
                        list += (list.empty() ? "" : ", ") + std::string(*c);
                    }
                    if (!known) r_.Fail(path, fmt::format("expected one of {}", list));
                }
                k.text(t_, text);
                return;
            }
            case KeyShape::Hex:
                k.bytes(t_, r_.Hex(j, path));
                return;
            case KeyShape::Guid: {
                const std::string text = r_.String(j, path);
                kiv::efi::Guid guid;
                try {
                    guid = ParseGuid(text);
                } catch (const std::invalid_argument& e) {
                    r_.Fail(path, e.what());
                }
                k.guid(t_, guid);
                return;
            }
            case KeyShape::ByteMap:
            case KeyShape::NumberMap:
                Map(k, j, path);
                return;
            case KeyShape::PairMap:
                PairMap(k, j, path);
                return;
            case KeyShape::TokenMap:
                if (!j.is_object()) r_.Fail(path, ExpectedMap(k));
                {
                    // One spelling given twice has been refused while the text was scanned; what
                    // is left to find here is one number spelled two ways. The first spelling is
                    // kept for the message.
                    std::map<uint64_t, std::string> spellings;
                    for (auto it = j.begin(); it != j.end(); ++it) {
                        const std::string p = Reader::Join(path, it.key());
                        const uint64_t number = r_.Key(it.key(), p, k.key_max);
                        if (const auto [at, fresh] = spellings.emplace(number, it.key()); !fresh) {
                            r_.Fail(p, fmt::format("the key {} is given twice (as \"{}\" and "
                                                   "\"{}\")",
                                                   number, at->second, it.key()));
                        }
                        k.token(t_, number, Token(number, it.value(), p));
                    }
                }
                return;
            case KeyShape::NumberList:
                // The length is checked before on_enter or a setter runs, so a list of the wrong
                // length does not touch the board.
                if (!j.is_array() || j.size() != k.count) r_.Fail(path, k.expected);
                if (k.on_enter != nullptr) k.on_enter(t_);
                for (size_t i = 0; i < j.size(); ++i)
                    k.entry(t_, i, r_.Number(j[i], Item(path, i), k.max));
                return;
            case KeyShape::BitList: {
                if (!j.is_array()) r_.Fail(path, k.expected);
                uint64_t bits = 0;
                // Each item is a bit number: [0, 3] gives 1 | 8 = 9, a repeated item changes
                // nothing and an empty list gives 0. The row's max must stay at 63 or below, as a
                // wider shift of a 64-bit value is undefined.
                for (size_t i = 0; i < j.size(); ++i)
                    bits |= uint64_t{1} << r_.Number(j[i], Item(path, i), k.max);
                k.number(t_, bits);
                return;
            }
            case KeyShape::ObjectList: {
                if (!j.is_array()) r_.Fail(path, k.expected);
                if (k.on_enter != nullptr) k.on_enter(t_);
                // The items share one set of rows, filed under the list's path with ".*", while
                // errors name an item by its index from 0.
                const std::string items = std::string(k.path) + ".*";
                for (size_t i = 0; i < j.size(); ++i) {
                    const std::string p = Item(path, i);
                    if (k.on_item != nullptr) k.on_item(t_);
                    // A shorthand item is the bare value of the first row below the list. It skips
                    // Object, and so its check for missing keys, and needs at least one such row.
                    if (k.shorthand && !j[i].is_object()) {
                        Value(*Children(items).front(), j[i], p);
                    } else {
                        Object(items, j[i], p);
                    }
                    Finish(k, p);
                }
                return;
            }
        }
    }

    void Finish(const BoardKey& k, const std::string& path) const {
        if (k.on_finish == nullptr) return;
        // Cleared so that a key left by an earlier object is not blamed. on_finish returns null
        // when it finds no problem, or else a message, and may set problem_key to point below
        // `path`.
        t_.problem_key.clear();
        if (const char* message = k.on_finish(t_)) {
            r_.Fail(t_.problem_key.empty() ? path : Reader::Join(path, t_.problem_key), message);
        }
    }

    static std::string Item(const std::string& path, size_t index) {
        return Reader::Join(path, std::to_string(index));
    }

    static std::string ExpectedMap(const BoardKey& k) {
        return fmt::format("expected an object of {}: value", k.key_name);
    }

    // Entries are gathered and checked before the first is passed on, so a bad one leaves the
    // target untouched. They go out by number, not by spelling: "9" before "10".
    void Map(const BoardKey& k, const json& j, const std::string& path) const {
        if (!j.is_object()) r_.Fail(path, ExpectedMap(k));
        const uint64_t value_max = k.shape == KeyShape::ByteMap ? 0xFF : k.max;
        std::map<uint64_t, uint64_t> entries;
        std::map<uint64_t, std::string> spellings;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string p = Reader::Join(path, it.key());
            // The value is checked before its key: of two faults in one
            // entry, the value's is the one reported.
            const uint64_t value = r_.Number(it.value(), p, value_max);
            const uint64_t key = r_.Key(it.key(), p, k.key_max);
            // "0x10" and "16" are one key: given both ways, one would be lost.
            if (const auto [at, fresh] = spellings.emplace(key, it.key()); !fresh) {
                r_.Fail(p, fmt::format("the key {} is given twice (as \"{}\" and \"{}\")", key,
                                       at->second, it.key()));
            }
            entries[key] = value;
        }
        if (k.key_bound.message != nullptr) {
            for (const auto& [key, value] : entries) {
                if (!k.key_bound.Holds(key)) {
                    r_.Fail(Reader::Join(path, std::to_string(key)), k.key_bound.message);
                }
            }
        }
        for (const auto& [key, value] : entries)
            k.entry(t_, key, value);
    }

    void PairMap(const BoardKey& k, const json& j, const std::string& path) const {
        if (!j.is_object()) r_.Fail(path, ExpectedMap(k));
        std::map<std::pair<uint64_t, uint64_t>, std::string> spellings;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string p = Reader::Join(path, it.key());
            // "5:0x10" is split into 5 and 0x10. A side left blank reaches Key as an empty text
            // and is refused with "expected a number".
            const size_t colon = it.key().find(':');
            if (colon == std::string::npos) r_.Fail(p, fmt::format("expected {}", k.key_name));
            const uint64_t first = r_.Key(it.key().substr(0, colon), p, k.pair_max);
            const uint64_t second = r_.Key(it.key().substr(colon + 1), p, k.key_max);
            const uint64_t value = r_.Number(it.value(), p, k.max);
            if (const auto [at, fresh] = spellings.emplace(std::pair(first, second), it.key());
                !fresh) {
                r_.Fail(p, fmt::format("the key {}:{} is given twice (as \"{}\" and \"{}\")", first,
                                       second, at->second, it.key()));
            }
            k.pair(t_, first, second, value);
        }
    }

    // A token's value: a plain number at the width the driver reads the
    // token with, or an object of one of the token forms.
    BoardToken Token(uint64_t number, const json& j, const std::string& path) const {
        BoardToken t;
        if (!j.is_object()) {
            t.type = DriverTokenType(number);
            if (t.type == TokenType::Pointer)
                r_.Fail(path, "a pointer token needs {\"bytes\": ...} or {\"string\": ...}");
            t.value = r_.Number(j, path, TokenTypeMax(t.type));
            return t;
        }
        const std::span<const TokenForm> forms = TokenForms();
        auto form_of = [&](const std::string& key) {
            return std::find_if(forms.begin(), forms.end(),
                                [&](const TokenForm& f) { return key == f.key; });
        };
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (form_of(it.key()) == forms.end())
                r_.Fail(Reader::Join(path, it.key()), "unknown key");
        }
        if (j.size() != 1) {
            std::string names;
            for (const TokenForm& f : forms)
                names += (names.empty() ? "" : ", ") + std::string(f.key);
            r_.Fail(path, "give exactly one of " + names);
        }
        // The iterator can be dereferenced: there is just one key, and the loop above has matched
        // it to a form.
        const TokenForm& form = *form_of(j.begin().key());
        const std::string p = Reader::Join(path, form.key);
        const json& v = j.begin().value();
        t.type = form.type;
        switch (form.shape) {
            case KeyShape::String:
                // Each character becomes two bytes, low byte first, with a two-byte zero at the
                // end: "AB" gives 41 00 42 00 00 00. Characters are read as unsigned so that bytes
                // from 0x80 on compare as such and are refused.
                for (unsigned char c : r_.String(v, p)) {
                    if (c >= 0x80)
                        r_.Fail(p, "only ASCII names can be written as a UTF-16 string here");
                    t.bytes.push_back(c);
                    t.bytes.push_back(0);
                }
                t.bytes.push_back(0);
                t.bytes.push_back(0);
                break;
            case KeyShape::Hex:
                t.bytes = r_.Hex(v, p);
                break;
            default:
                t.value = r_.Number(v, p, TokenTypeMax(t.type));
                break;
        }
        if (const std::optional<TokenType> read = DriverTokenRead(number)) {
            CheckDriverRead(number, *read, t, p);
        }
        return t;
    }

    // A typed value must be one the driver's read of the token returns
    // whole: a pointer for GetPtr, a number that fits for the others.
    void CheckDriverRead(uint64_t number, TokenType read, const BoardToken& t,
                         const std::string& path) const {
        const bool pointer = t.type == TokenType::Pointer;
        if (read == TokenType::Pointer && !pointer) {
            r_.Fail(path, fmt::format("the driver reads token {} as a pointer: give "
                                      "{{\"bytes\": ...}} or {{\"string\": ...}}",
                                      number));
        }
        if (read != TokenType::Pointer && pointer) {
            r_.Fail(path, fmt::format("the driver reads token {} as {}, so a string or bytes "
                                      "value would read as 0",
                                      number, TokenTypeName(read)));
        }
        // Width is judged by value and not by type: where the driver reads 8 bits, a 64-bit form
        // holding 5 passes and one holding 0x100 is refused.
        if (!pointer && t.value > TokenTypeMax(read)) {
            r_.Fail(path, fmt::format("the driver reads token {} as {}: {:#x} is out of range (at "
                                      "most {:#x})",
                                      number, TokenTypeName(read), t.value, TokenTypeMax(read)));
        }
    }

    const Reader& r_;
    BoardTarget& t_;
};

}  // namespace

Board ParseBoard(const std::string& text, const std::string& file) {
    // A name and a description say what one file stands for: the default
    // board's are not another board's. A file that names itself not is
    // called by its file name.
    Board base = DefaultBoard();
    // Both are set before the text is laid over, so a name or description in the file still wins.
    // "boards/foo.json" is called "foo".
    base.description.clear();
    base.name =
        file == kStandardInput ? "standard input" : std::filesystem::path(file).stem().string();
    return ParseBoardOver(std::move(base), text, file);
}

namespace {

// The place of a byte in the text, as editors count: line and column from 1.
std::string Position(const std::string& text, size_t byte) {
    // `byte` counts from 0, and one past the end stops at the end. In "a\nbc" byte 3 is 2:2.
    // Columns are bytes, so a character of several bytes counts as several.
    size_t line = 1, column = 1;
    for (size_t i = 0; i < std::min(byte, text.size()); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return fmt::format("{}:{}", line, column);
}

// Follows the text as a reader of events before it is parsed, so that an
// error the parser has no position for (a key given twice, a number too
// large for any type) can name the key path instead. A pass of its own:
// the parser's callback form rescans a list at the end of every object in
// it, which grows with the square of a long list.
class PathTracker : public json::json_sax_t {
  public:
    explicit PathTracker(const std::string& file) : file_(file) {}

    bool null() override { return Element(); }
    bool boolean(bool) override { return Element(); }
    bool number_integer(json::number_integer_t) override { return Element(); }
    bool number_unsigned(json::number_unsigned_t) override { return Element(); }
    bool number_float(json::number_float_t, const json::string_t&) override { return Element(); }
    bool string(json::string_t&) override { return Element(); }
    bool binary(json::binary_t&) override { return Element(); }
    bool start_object(std::size_t) override { return Start(true); }
    bool start_array(std::size_t) override { return Start(false); }
    bool end_object() override { return End(); }
    bool end_array() override { return End(); }
    bool key(json::string_t& key) override {
        Frame& f = frames_.back();
        // Stored before the test, so that Path() in the error ends in the key given twice. It
        // stays until the next key, and so names the value being read.
        f.key = key;
        if (!f.keys.insert(f.key).second) {
            throw BoardError(
                fmt::format("{}: {}: the key is given twice in one object", file_, Path()));
        }
        return true;
    }
    // The parser reports the error itself when it reads the text.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    // The path of the value being read.
    std::string Path() const {
        std::string path;
        for (const Frame& f : frames_) {
            const std::string part = f.object ? f.key : std::to_string(f.index - 1);
            if (part.empty()) break;
            path += (path.empty() ? "" : ".") + part;
        }
        return path.empty() ? "(top)" : path;
    }

  private:
    struct Frame {
        bool object = false;
        std::set<std::string> keys;
        std::string key;
        size_t index = 0;  // in a list: items begun so far
    };
    bool Element() {
        if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
        return true;
    }
    bool Start(bool object) {
        // A container is itself an item of the list around it, so it is counted there before its
        // own frame goes on top.
        Element();
        frames_.emplace_back().object = object;
        return true;
    }
    bool End() {
        frames_.pop_back();
        return true;
    }
    const std::string& file_;
    std::vector<Frame> frames_;
};

}  // namespace

nlohmann::json ParseJsonText(const std::string& text, const std::string& file,
                             std::string_view what) {
    // The JSON reader would take a NUL byte for the end of the text and
    // drop whatever follows it.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) {
        throw BoardError(
            fmt::format("{}:{}: a NUL byte; a {} is text", file, Position(text, nul), what));
    }
    json root;
    PathTracker tracker(file);
    try {
        // The result is not looked at: a scan cut short by a syntax error is followed by a parse
        // that throws for it. Both passes are told to accept comments, or one would refuse what
        // the other reads.
        json::sax_parse(text, &tracker, json::input_format_t::json, true, true);
        root = json::parse(text, nullptr, true, true);
    } catch (const json::parse_error& e) {
        // Line and column of the byte where the parser stopped.
        std::string message = e.what();
        const size_t at = message.find(": ", message.find("column"));
        if (message.find("column") != std::string::npos && at != std::string::npos) {
            message = message.substr(at + 2);
        }
        // e.byte counts from 1 and Position from 0, so byte 5 becomes offset 4. A byte of 0 gives
        // the start of the text.
        throw BoardError(
            fmt::format("{}:{}: {}", file, Position(text, e.byte > 0 ? e.byte - 1 : 0), message));
    } catch (const json::exception& e) {
        // A number too large for a double ("1e999") is well-formed JSON the
        // parser cannot hold: name it where it stands, or by its key.
        std::string message = e.what();
        // This handler must follow the one for parse_error, which derives from json::exception.
        // The part cut off here is the library's bracketed tag with the exception's name and
        // number.
        if (const size_t tag = message.find("] "); tag != std::string::npos) {
            message = message.substr(tag + 2);
        }
        // The library quotes the number, as in: number overflow parsing '1e999'. The text between
        // the quotes is looked up to find the place; without quotes or a match the key path is
        // named.
        const size_t open = message.find('\''), close = message.rfind('\'');
        if (open != std::string::npos && close > open) {
            const size_t where = text.find(message.substr(open + 1, close - open - 1));
            if (where != std::string::npos) {
                throw BoardError(fmt::format("{}:{}: {}", file, Position(text, where), message));
            }
        }
        throw BoardError(fmt::format("{}: {}: {}", file, tracker.Path(), message));
    }
    return root;
}

// The board is taken by value and filled in place, so an error on the way leaves the caller's copy
// as it was.
Board ParseBoardOver(Board board, const std::string& text, const std::string& file) {
    const json root = ParseJsonText(text, file, "board file");
    BoardTarget target(board);
    Walker(Reader(file), target).Object("", root, "");
    // Runs after the walk because it needs the whole board: an SMN value, for one, is refused
    // unless its bus has a host bridge, which other keys give.
    if (const std::optional<PlatformProblem> problem = CheckPlatform(board)) {
        throw BoardError(fmt::format("{}: {}: {}", file, problem->key, problem->message));
    }
    return board;
}

Board LoadBoardFile(const std::string& path) {
    // The name is escaped where it is not UTF-8: it goes into every
    // message and, as the board's name, into every report.
    return ParseBoard(ReadBoardText(path),
                      path == "-" ? std::string(kStandardInput) : EscapedName(path));
}

std::string ReadBoardText(const std::string& path) {
    return ReadInputText(path, "board file");
}

namespace {

const char* KindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

std::string ReadInputText(const std::string& path, std::string_view what, size_t limit) {
    const std::string name = path == "-" ? std::string(kStandardInput) : EscapedName(path);
    if (path.empty()) throw BoardError(fmt::format("an empty file name for a {}", what));
    std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        throw BoardError(fmt::format("{}: cannot be read: {}", name, std::strerror(errno)));
    }
    // A file of its own or standard input: a device such as /dev/zero
    // would be read without end.
    struct stat st {};
    // The open file is asked, not the path, so what is tested is what will be read. On Linux a
    // directory opens for reading and fails only at the first read, so it has to be caught here.
    // Standard input is let through, as it is often a pipe; the limit below bounds it.
    if (in != stdin && fstat(fileno(in), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::fclose(in);
        throw BoardError(S_ISDIR(st.st_mode)
                             ? fmt::format("{}: is a directory, not a {}", name, what)
                             : fmt::format("{}: is {}, not a {} (a regular file, or - for "
                                           "standard input)",
                                           name, KindOfFile(st.st_mode), what));
    }
    std::string text;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, got);
        // Tested after each block, so at most one block of 65536 bytes is held beyond the limit. A
        // text of exactly the limit passes. The message gives whole MB: 16777216 >> 20 is 16.
        if (text.size() > limit) {
            if (in != stdin) std::fclose(in);
            throw BoardError(
                fmt::format("{}: larger than {} MB; not a {}", name, limit >> 20, what));
        }
    }
    // fread returns 0 at the end and on an error alike. ferror tells them apart and must be asked
    // before the file is closed; errno is kept because fclose may change it.
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    if (in != stdin) std::fclose(in);
    if (failed) throw BoardError(fmt::format("{}: cannot be read: {}", name, std::strerror(error)));
    return text;
}

// At each position the length is taken from the lead byte, then the whole sequence is checked. A
// failure escapes that one byte and starts again at the next: the bytes E2 41 give "\xE2A".
std::string EscapedName(std::string_view name) {
    // Valid UTF-8 is kept; any other byte, and a control byte, is \xNN, so
    // that every message and every JSON output stays valid UTF-8.
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const size_t n = name.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        size_t len = 0;
        // Control bytes and 0x7F match no branch and keep length 0, which marks them for escaping.
        // So do 80 to C1, which are continuation bytes or could only begin an overlong form, and
        // F5 to FF, which would lie beyond U+10FFFF.
        if (c >= 0x20 && c < 0x7F) {
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
        }
        // A sequence cut off by the end of the name is invalid. Testing this first also keeps the
        // loop below from reading past the end.
        bool valid = len != 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k)
            valid = (p[i + k] & 0xC0) == 0x80;
        if (valid && len == 3) {
            const unsigned c1 = p[i + 1];
            // E0 followed by less than A0 is an overlong form, and ED followed by A0 or more is a
            // surrogate: ED A0 80 would be U+D800.
            valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
        }
        if (valid && len == 4) {
            const unsigned c1 = p[i + 1];
            // F0 followed by less than 90 is again overlong, and F4 followed by 90 or more exceeds
            // U+10FFFF: F4 90 80 80 would be 0x110000.
            valid = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        if (!valid) {
            out += fmt::format("\\x{:02X}", c);
            ++i;
            continue;
        }
        out.append(name.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace sim
