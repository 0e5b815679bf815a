#include "board/board_json.h"

#include <fmt/format.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "firmware/firmware.h"

namespace sim {
namespace {

using nlohmann::json;

class Reader {
  public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    [[noreturn]] void Fail(const std::string& path, const std::string& message) const {
        throw BoardError(fmt::format("{}: {}: {}", file_, path.empty() ? "(top)" : path, message));
    }

    void Keys(const json& j, const std::string& path,
              std::initializer_list<const char*> allowed) const {
        if (!j.is_object()) Fail(path, "expected an object");
        const std::set<std::string> ok(allowed.begin(), allowed.end());
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (ok.count(it.key()) == 0) Fail(Join(path, it.key()), "unknown key");
        }
    }

    static std::string Join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }

    uint64_t ParseNumberText(const std::string& text, const std::string& path) const {
        std::string t = text;
        if (t.empty()) Fail(path, "expected a number");
        int base = 10;
        size_t start = 0;
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            base = 16;
            start = 2;
        }
        uint64_t value = 0;
        for (size_t i = start; i < t.size(); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (digit < 0) Fail(path, fmt::format("\"{}\" is not a number", text));
            if (value >
                (~uint64_t{0} - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
                Fail(path, fmt::format("\"{}\" is out of range", text));
            }
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        }
        if (start == t.size()) Fail(path, fmt::format("\"{}\" is not a number", text));
        return value;
    }

    uint64_t Number(const json& j, const std::string& path, uint64_t max = ~uint64_t{0}) const {
        uint64_t value = 0;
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

    template <typename Map>
    void ByteMap(const json& j, const std::string& path, uint64_t maxKey, Map& out) const {
        if (!j.is_object()) Fail(path, "expected an object of offset: value");
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string p = Join(path, it.key());
            out[Key(it.key(), p, maxKey)] = static_cast<uint8_t>(Number(it.value(), p, 0xFF));
        }
    }

    void ValueMap(const json& j, const std::string& path, uint64_t maxKey, uint64_t maxValue,
                  std::map<uint64_t, uint64_t>& out) const {
        if (!j.is_object()) Fail(path, "expected an object of address: value");
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string p = Join(path, it.key());
            out[Key(it.key(), p, maxKey)] = Number(it.value(), p, maxValue);
        }
    }

  private:
    std::string file_;
};

constexpr uint64_t k8 = 0xFF, k16 = 0xFFFF, k32 = 0xFFFFFFFF, k64 = ~uint64_t{0};

uint64_t TypeMax(TokenType t) {
    switch (t) {
        case TokenType::U8:
            return k8;
        case TokenType::Bool:
            return 1;
        case TokenType::U16:
            return k16;
        case TokenType::U32:
            return k32;
        default:
            return k64;
    }
}

BoardToken ReadToken(const Reader& r, uint64_t number, const json& j, const std::string& path) {
    BoardToken t;
    if (!j.is_object()) {
        t.type = DriverTokenType(number);
        if (t.type == TokenType::Pointer)
            r.Fail(path, "a pointer token needs {\"bytes\": ...} or {\"string\": ...}");
        t.value = r.Number(j, path, TypeMax(t.type));
        return t;
    }
    r.Keys(j, path, {"bool", "u8", "u16", "u32", "u64", "string", "bytes"});
    if (j.size() != 1) r.Fail(path, "give exactly one of bool, u8, u16, u32, u64, string, bytes");
    const std::string kind = j.begin().key();
    const std::string p = Reader::Join(path, kind);
    const json& v = j.begin().value();
    if (kind == "string") {
        const std::string s = r.String(v, p);
        t.type = TokenType::Pointer;
        for (unsigned char c : s) {
            if (c >= 0x80) r.Fail(p, "only ASCII names can be written as a UTF-16 string here");
            t.bytes.push_back(c);
            t.bytes.push_back(0);
        }
        t.bytes.push_back(0);
        t.bytes.push_back(0);
    } else if (kind == "bytes") {
        t.type = TokenType::Pointer;
        t.bytes = r.Hex(v, p);
    } else {
        t.type = kind == "bool"  ? TokenType::Bool
                 : kind == "u8"  ? TokenType::U8
                 : kind == "u16" ? TokenType::U16
                 : kind == "u32" ? TokenType::U32
                                 : TokenType::U64;
        t.value = r.Number(v, p, TypeMax(t.type));
    }
    return t;
}

void ReadBoard(const Reader& r, const json& root, Board& b) {
    r.Keys(root, "",
           {"name", "description", "system_table_revision", "cpu", "token_defaults", "tokens",
            "setup", "hobs", "registers", "pci", "sata", "xgbe", "flash", "acpi", "pm_timer",
            "protocols", "events", "faults"});
    PlatformConfig& p = b.platform;
    if (root.contains("name")) b.name = r.String(root["name"], "name");
    if (root.contains("description")) b.description = r.String(root["description"], "description");
    if (root.contains("system_table_revision")) {
        b.system_table_revision = static_cast<uint32_t>(
            r.Number(root["system_table_revision"], "system_table_revision", k32));
    }
    if (root.contains("cpu")) {
        const json& c = root["cpu"];
        r.Keys(c, "cpu", {"signature", "package_type", "stop_bypass", "msr", "tsc_hz"});
        if (c.contains("signature"))
            p.cpu_signature = static_cast<uint32_t>(r.Number(c["signature"], "cpu.signature", k32));
        if (c.contains("package_type"))
            p.package_type =
                static_cast<uint32_t>(r.Number(c["package_type"], "cpu.package_type", 15));
        if (c.contains("stop_bypass"))
            p.stop_bypass =
                static_cast<uint16_t>(r.Number(c["stop_bypass"], "cpu.stop_bypass", k16));
        if (c.contains("tsc_hz")) {
            p.tsc_hz = r.Number(c["tsc_hz"], "cpu.tsc_hz", 100000000000ull);
            if (p.tsc_hz == 0) r.Fail("cpu.tsc_hz", "must not be 0");
        }
        if (c.contains("msr")) {
            std::map<uint64_t, uint64_t> msr;
            r.ValueMap(c["msr"], "cpu.msr", k32, k64, msr);
            for (const auto& [k, v] : msr)
                b.msr[static_cast<uint32_t>(k)] = v;
        }
    }
    if (root.contains("token_defaults") && !r.Bool(root["token_defaults"], "token_defaults")) {
        b.tokens.clear();  // only the board's own tokens exist; others read 0
    }
    if (root.contains("tokens")) {
        const json& t = root["tokens"];
        if (!t.is_object()) r.Fail("tokens", "expected an object of token: value");
        for (auto it = t.begin(); it != t.end(); ++it) {
            const std::string path = Reader::Join("tokens", it.key());
            const uint64_t number = r.Key(it.key(), path, k32);
            b.tokens[number] = ReadToken(r, number, it.value(), path);
        }
    }
    if (root.contains("setup")) {
        const json& s = root["setup"];
        if (s.is_null()) {
            b.setup.reset();
        } else {
            r.Keys(s, "setup", {"size", "fill", "bytes"});
            SetupVariable v = b.setup.value_or(SetupVariable{});
            if (s.contains("size")) v.size = r.Number(s["size"], "setup.size", 65536);
            if (s.contains("fill"))
                v.fill = static_cast<uint8_t>(r.Number(s["fill"], "setup.fill", k8));
            if (s.contains("bytes")) r.ByteMap(s["bytes"], "setup.bytes", 65535, v.bytes);
            b.setup = v;
        }
    }
    if (root.contains("hobs")) {
        const json& h = root["hobs"];
        r.Keys(h, "hobs", {"reset_data", "mmio_base", "heap"});
        if (h.contains("reset_data")) {
            const json& rd = h["reset_data"];
            if (rd.is_null()) {
                b.reset_data.reset();
            } else {
                r.Keys(rd, "hobs.reset_data", {"fill", "bytes"});
                ResetDataHob v = b.reset_data.value_or(ResetDataHob{});
                if (rd.contains("fill"))
                    v.fill = static_cast<uint8_t>(r.Number(rd["fill"], "hobs.reset_data.fill", k8));
                if (rd.contains("bytes")) {
                    std::map<uint64_t, uint8_t> bytes;
                    r.ByteMap(rd["bytes"], "hobs.reset_data.bytes", 396, bytes);
                    for (const auto& [k, v2] : bytes) {
                        if (k < 24)
                            r.Fail(fmt::format("hobs.reset_data.bytes.{}", k),
                                   "HOB bytes 0 to 23 are the HOB's header and GUID");
                        v.bytes[k] = v2;
                    }
                }
                b.reset_data = v;
            }
        }
        if (h.contains("mmio_base")) {
            const json& m = h["mmio_base"];
            if (m.is_null()) {
                b.mmio_base.reset();
            } else {
                if (!m.is_array() || m.size() != 8)
                    r.Fail("hobs.mmio_base", "expected eight 64-bit values");
                std::array<uint64_t, 8> v{};
                for (size_t i = 0; i < 8; ++i)
                    v[i] = r.Number(m[i], fmt::format("hobs.mmio_base.{}", i), k64);
                b.mmio_base = v;
            }
        }
        if (h.contains("heap")) {
            const json& list = h["heap"];
            if (!list.is_array()) r.Fail("hobs.heap", "expected a list of hand-over records");
            b.heap.clear();
            for (size_t i = 0; i < list.size(); ++i) {
                const std::string path = fmt::format("hobs.heap.{}", i);
                const json& e = list[i];
                r.Keys(e, path, {"handle", "size", "kind", "import", "contents"});
                HeapRecord rec;
                if (e.contains("handle"))
                    rec.handle =
                        static_cast<uint32_t>(r.Number(e["handle"], path + ".handle", k32));
                if (e.contains("kind"))
                    rec.kind = static_cast<uint8_t>(r.Number(e["kind"], path + ".kind", k8));
                if (e.contains("import"))
                    rec.import = static_cast<uint8_t>(r.Number(e["import"], path + ".import", k8));
                if (e.contains("contents")) rec.contents = r.Hex(e["contents"], path + ".contents");
                if (e.contains("size")) {
                    rec.size = static_cast<uint32_t>(r.Number(e["size"], path + ".size", 0xFFFF));
                    if (*rec.size > rec.contents.size()) rec.contents.resize(*rec.size, 0);
                }
                b.heap.push_back(rec);
            }
        }
    }
    if (root.contains("registers")) {
        const json& g = root["registers"];
        r.Keys(g, "registers",
               {"mem8", "mem16", "mem32", "io8", "io32", "pci8", "pci32", "smn", "bridge", "pm",
                "irq"});
        RegisterInit& ri = b.registers;
        if (g.contains("mem8")) r.ValueMap(g["mem8"], "registers.mem8", k64, k8, ri.mem8);
        if (g.contains("mem16")) r.ValueMap(g["mem16"], "registers.mem16", k64, k16, ri.mem16);
        if (g.contains("mem32")) r.ValueMap(g["mem32"], "registers.mem32", k64, k32, ri.mem32);
        if (g.contains("io8")) r.ValueMap(g["io8"], "registers.io8", k16, k8, ri.io8);
        if (g.contains("io32")) r.ValueMap(g["io32"], "registers.io32", k16, k32, ri.io32);
        if (g.contains("pci8")) r.ValueMap(g["pci8"], "registers.pci8", k32, k8, ri.pci8);
        if (g.contains("pci32")) r.ValueMap(g["pci32"], "registers.pci32", k32, k32, ri.pci32);
        if (g.contains("bridge")) r.ValueMap(g["bridge"], "registers.bridge", k32, k32, ri.bridge);
        if (g.contains("pm")) r.ValueMap(g["pm"], "registers.pm", k8, k8, ri.pm);
        if (g.contains("irq")) r.ValueMap(g["irq"], "registers.irq", k8, k8, ri.irq);
        if (g.contains("smn")) {
            const json& s = g["smn"];
            if (!s.is_object())
                r.Fail("registers.smn", "expected an object of \"BUS:ADDRESS\": value");
            for (auto it = s.begin(); it != s.end(); ++it) {
                const std::string path = Reader::Join("registers.smn", it.key());
                const size_t colon = it.key().find(':');
                if (colon == std::string::npos) r.Fail(path, "expected \"BUS:ADDRESS\"");
                const uint64_t bus = r.Key(it.key().substr(0, colon), path, 63);
                const uint64_t address = r.Key(it.key().substr(colon + 1), path, k32);
                ri.smn[{static_cast<uint32_t>(bus), static_cast<uint32_t>(address)}] =
                    static_cast<uint32_t>(r.Number(it.value(), path, k32));
            }
        }
    }
    if (root.contains("sata")) {
        const json& s = root["sata"];
        r.Keys(s, "sata", {"present", "em_never_clears"});
        if (s.contains("present")) {
            const json& list = s["present"];
            if (!list.is_array()) r.Fail("sata.present", "expected a list of ports 0-7");
            p.sata.ports_present = 0;
            for (size_t i = 0; i < list.size(); ++i) {
                p.sata.ports_present |= static_cast<uint8_t>(
                    1u << r.Number(list[i], fmt::format("sata.present.{}", i), 7));
            }
        }
        if (s.contains("em_never_clears"))
            p.sata.enclosure_never_sends = r.Bool(s["em_never_clears"], "sata.em_never_clears");
    }
    if (root.contains("pci")) {
        const json& c = root["pci"];
        r.Keys(c, "pci", {"absent_reads"});
        if (c.contains("absent_reads")) {
            p.pci_absent_reads =
                static_cast<uint8_t>(r.Number(c["absent_reads"], "pci.absent_reads", 0xFF));
        }
    }
    if (root.contains("xgbe")) {
        const json& x = root["xgbe"];
        r.Keys(x, "xgbe", {"present"});
        if (x.contains("present")) {
            const json& list = x["present"];
            if (!list.is_array()) r.Fail("xgbe.present", "expected a list of ports 0-3");
            p.xgbe_ports_present = 0;
            for (size_t i = 0; i < list.size(); ++i) {
                p.xgbe_ports_present |= static_cast<uint8_t>(
                    1u << r.Number(list[i], fmt::format("xgbe.present.{}", i), 3));
            }
        }
    }
    if (root.contains("flash")) {
        const json& f = root["flash"];
        r.Keys(f, "flash",
               {"jedec", "size", "status", "config_word", "config_byte", "never_ready",
                "never_latches", "settings_block", "image"});
        FlashConfig& fc = p.flash;
        if (f.contains("jedec")) {
            const json& id = f["jedec"];
            if (!id.is_array() || id.size() != 3)
                r.Fail("flash.jedec", "expected the three identification bytes");
            for (size_t i = 0; i < 3; ++i)
                fc.jedec_id[i] =
                    static_cast<uint8_t>(r.Number(id[i], fmt::format("flash.jedec.{}", i), k8));
        }
        if (f.contains("size")) {
            fc.size = static_cast<uint32_t>(r.Number(f["size"], "flash.size", 0x01000000));
            if (fc.size < 0x10000 || (fc.size & (fc.size - 1)) != 0)
                r.Fail("flash.size", "must be a power of two from 64 KB to 16 MB");
        }
        if (f.contains("status")) {
            const json& st = f["status"];
            if (!st.is_array() || st.size() != 3)
                r.Fail("flash.status", "expected three status bytes");
            fc.status1 = static_cast<uint8_t>(r.Number(st[0], "flash.status.0", k8));
            fc.status2 = static_cast<uint8_t>(r.Number(st[1], "flash.status.1", k8));
            fc.status3 = static_cast<uint8_t>(r.Number(st[2], "flash.status.2", k8));
        }
        if (f.contains("config_word"))
            fc.config_word =
                static_cast<uint16_t>(r.Number(f["config_word"], "flash.config_word", k16));
        if (f.contains("config_byte"))
            fc.config_byte =
                static_cast<uint8_t>(r.Number(f["config_byte"], "flash.config_byte", k8));
        if (f.contains("never_ready"))
            fc.never_ready = r.Bool(f["never_ready"], "flash.never_ready");
        if (f.contains("never_latches"))
            fc.never_latches = r.Bool(f["never_latches"], "flash.never_latches");
        if (f.contains("settings_block")) {
            const json& sb = f["settings_block"];
            std::erase_if(p.rom, [](const RomPatch& patch) { return patch.bytes.size() == 256; });
            if (!sb.is_null()) {
                r.Keys(sb, "flash.settings_block", {"address", "bytes"});
                uint64_t address = 0xFFE20000;
                if (sb.contains("address")) {
                    address = r.Number(sb["address"], "flash.settings_block.address", k32);
                    if (address < 0xFF000000 || address > 0xFFFFFF00)
                        r.Fail("flash.settings_block.address",
                               "must lie in the top 16 MB below 4 GB");
                }
                RomPatch patch = RomSettingsBlock(static_cast<uint32_t>(address), 5, 0);
                if (sb.contains("bytes")) {
                    std::map<uint64_t, uint8_t> bytes;
                    r.ByteMap(sb["bytes"], "flash.settings_block.bytes", 255, bytes);
                    for (const auto& [k, v] : bytes)
                        patch.bytes[k] = v;
                }
                p.rom.push_back(patch);
            }
        }
        if (f.contains("image")) {
            const json& im = f["image"];
            r.Keys(im, "flash.image", {"offset", "hex"});
            const uint64_t offset =
                im.contains("offset") ? r.Number(im["offset"], "flash.image.offset", 0xFFFFFF) : 0;
            const std::vector<uint8_t> bytes =
                im.contains("hex") ? r.Hex(im["hex"], "flash.image.hex") : std::vector<uint8_t>{};
            if (offset + bytes.size() > 0x01000000) r.Fail("flash.image", "runs past 16 MB");
            p.rom.insert(p.rom.begin(),
                         RomPatch{static_cast<uint32_t>(0xFF000000 + offset), bytes});
        }
    }
    if (root.contains("acpi")) {
        const json& a = root["acpi"];
        r.Keys(a, "acpi", {"rsdp", "rsdt_checksum_ok", "tables"});
        if (a.contains("rsdp")) {
            if (a["rsdp"].is_null()) {
                p.acpi.rsdp_address.reset();
            } else {
                const uint64_t at = r.Number(a["rsdp"], "acpi.rsdp", 0xFFFF0);
                if (at < 0xE0000) r.Fail("acpi.rsdp", "must lie between 0xE0000 and 0xFFFF0");
                p.acpi.rsdp_address = static_cast<uint32_t>(at);
            }
        }
        if (a.contains("rsdt_checksum_ok"))
            p.acpi.rsdt_checksum_broken = !r.Bool(a["rsdt_checksum_ok"], "acpi.rsdt_checksum_ok");
        if (a.contains("tables")) {
            const json& list = a["tables"];
            if (!list.is_array()) r.Fail("acpi.tables", "expected a list of signatures");
            p.acpi.tables.clear();
            for (size_t i = 0; i < list.size(); ++i) {
                const std::string path = fmt::format("acpi.tables.{}", i);
                std::string signature;
                std::optional<uint32_t> address;
                if (list[i].is_object()) {
                    r.Keys(list[i], path, {"signature", "address"});
                    if (!list[i].contains("signature")) r.Fail(path, "a table needs its signature");
                    signature = r.String(list[i]["signature"], path + ".signature");
                    if (list[i].contains("address")) {
                        const uint64_t at =
                            r.Number(list[i]["address"], path + ".address", 0xEFFFFFFF);
                        if (at < 0x100000 || at + 64 > 0x3FF00000 || at % 16 != 0) {
                            r.Fail(path + ".address",
                                   "must be 16-byte aligned between 0x100000 and 0x3FEFFFC0");
                        }
                        address = static_cast<uint32_t>(at);
                    }
                } else {
                    signature = r.String(list[i], path);
                }
                if (signature.size() != 4) r.Fail(path, "a signature has four characters");
                p.acpi.tables.push_back(AcpiTable(signature, address));
            }
        }
    }
    if (root.contains("pm_timer")) {
        const json& t = root["pm_timer"];
        r.Keys(t, "pm_timer", {"port", "dead"});
        if (t.contains("port"))
            p.pm_timer_port = static_cast<uint16_t>(r.Number(t["port"], "pm_timer.port", 0xFFFC));
        if (t.contains("dead")) p.pm_timer_dead = r.Bool(t["dead"], "pm_timer.dead");
    }
    if (root.contains("protocols")) {
        const json& pr = root["protocols"];
        r.Keys(pr, "protocols",
               {"pcd", "s3_save_state", "debug_print", "platform_hook", "platform_hook_patch"});
        Protocols& o = b.protocols;
        if (pr.contains("pcd")) o.pcd = r.Bool(pr["pcd"], "protocols.pcd");
        if (pr.contains("s3_save_state"))
            o.s3_save_state = r.Bool(pr["s3_save_state"], "protocols.s3_save_state");
        if (pr.contains("debug_print"))
            o.debug_print = r.Bool(pr["debug_print"], "protocols.debug_print");
        if (pr.contains("platform_hook"))
            o.platform_hook = r.Bool(pr["platform_hook"], "protocols.platform_hook");
        if (pr.contains("platform_hook_patch"))
            r.ByteMap(pr["platform_hook_patch"], "protocols.platform_hook_patch", 1376,
                      o.platform_hook_patch);
    }
    if (root.contains("events")) {
        const json& e = root["events"];
        r.Keys(e, "events", {"pci_io", "ready_to_boot"});
        if (e.contains("pci_io")) b.events.install_pci_io = r.Bool(e["pci_io"], "events.pci_io");
        if (e.contains("ready_to_boot"))
            b.events.ready_to_boot = r.Bool(e["ready_to_boot"], "events.ready_to_boot");
    }
    if (root.contains("faults")) {
        const json& f = root["faults"];
        r.Keys(f, "faults", {"fail_allocation", "fail_install"});
        if (f.contains("fail_allocation")) {
            const uint64_t n = r.Number(f["fail_allocation"], "faults.fail_allocation", 1000000);
            if (n == 0) r.Fail("faults.fail_allocation", "allocations count from 1");
            b.faults.fail_allocation = static_cast<unsigned>(n);
        }
        if (f.contains("fail_install")) {
            try {
                b.faults.fail_install =
                    ParseGuid(r.String(f["fail_install"], "faults.fail_install"));
            } catch (const std::invalid_argument& e) {
                r.Fail("faults.fail_install", e.what());
            }
        }
    }
}

}  // namespace

Board ParseBoard(const std::string& text, const std::string& file) {
    json root;
    try {
        root = json::parse(text, nullptr, true, true);
    } catch (const json::parse_error& e) {
        // Line and column of the byte where the parser stopped.
        size_t line = 1, column = 1;
        const size_t end = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
        for (size_t i = 0; i < end; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        std::string message = e.what();
        const size_t at = message.find(": ", message.find("column"));
        if (message.find("column") != std::string::npos && at != std::string::npos) {
            message = message.substr(at + 2);
        }
        throw BoardError(fmt::format("{}:{}:{}: {}", file, line, column, message));
    }
    Board board = DefaultBoard();
    ReadBoard(Reader(file), root, board);
    return board;
}

Board LoadBoardFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BoardError(fmt::format("{}: cannot be read", path));
    std::stringstream text;
    text << in.rdbuf();
    return ParseBoard(text.str(), path);
}

}  // namespace sim
