#include "report.h"

#include <fmt/format.h>

#include <set>

#include "hw/post_code.h"

namespace kivsim {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string PostCodeMeaning(uint32_t value) {
    const kiv::PostCodeRow* row = kiv::PostCodeFind(value);
    return row != nullptr ? row->meaning : "";
}

std::string StatusText(uint64_t status) {
    switch (status) {
        case 0:
            return "EFI_SUCCESS (0x0)";
        case kiv::efi::kInvalidParameter:
            return "EFI_INVALID_PARAMETER (0x8000000000000002)";
        case kiv::efi::kUnsupported:
            return "EFI_UNSUPPORTED (0x8000000000000003)";
        case kiv::efi::kNotReady:
            return "EFI_NOT_READY (0x8000000000000006)";
        case kiv::efi::kOutOfResources:
            return "EFI_OUT_OF_RESOURCES (0x8000000000000009)";
        case kiv::efi::kNotFound:
            return "EFI_NOT_FOUND (0x800000000000000E)";
        case kiv::efi::kAccessDenied:
            return "EFI_ACCESS_DENIED (0x800000000000000F)";
        default:
            return Hex(status);
    }
}

std::string FieldText(const FieldValue& f) {
    if (f.width <= 8) {
        uint64_t v = 0;
        for (size_t i = 0; i < f.width; ++i)
            v |= uint64_t{f.bytes[i]} << (8 * i);
        return Hex(v);
    }
    return HexBytes(f.bytes);
}

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

ordered_json S3Json(const sim::S3Entry& e) {
    ordered_json j;
    static const char* kNames[] = {"io_write", "", "", "mem_read_write", "pci_config_write"};
    j["opcode"] = e.opcode < 5 ? kNames[e.opcode] : Hex(e.opcode);
    j["width"] = e.width;
    j["address"] = Hex(e.address);
    if (e.opcode != 3) j["count"] = e.count;
    j["data"] = "0x" + HexBytes(std::vector<uint8_t>(e.data.rbegin(), e.data.rend()));
    if (e.opcode == 3) j["mask"] = Hex(e.mask);
    return j;
}

std::string S3Text(const sim::S3Entry& e) {
    return S3Json(e).dump();
}

std::string FlashText(const FlashOp& f) {
    return fmt::format("{} at flash offset {} ({} bytes)", f.kind, Hex(f.offset), f.length);
}

}  // namespace

std::string TextReport(const Analysis& a, const Peeks& peeks) {
    std::string out;
    auto line = [&out](const std::string& s) { out += s + "\n"; };
    line(fmt::format("kivsim: board \"{}\"", a.board));
    line("");
    std::string outcome = a.outcome;
    if (a.halt) outcome += fmt::format(" (fatal stop {:#010x})", *a.halt);
    if (a.reset) outcome += fmt::format(" (port {:#x} <- {:#x})", a.reset->first, a.reset->second);
    line(fmt::format("outcome        {}", outcome));
    if (!a.reason.empty()) line(fmt::format("               {}", a.reason));
    line(fmt::format("entry status   {}", a.status ? StatusText(*a.status) : "did not return"));
    line(fmt::format("ended in       {}", a.stage));
    line(fmt::format("simulated time {:.3f} ms, of which {:.3f} ms in timer stalls",
                     a.sim_time_us / 1000, a.stall_us / 1000));
    line(fmt::format("accesses       {} hardware accesses, {} stray", a.accesses, a.strays.size()));
    line(fmt::format("hardware rules {} broken", a.violation_count));
    for (const std::string& note : a.notes)
        line(fmt::format("note           {}", note));

    line("");
    line("post codes (port 0x80)");
    for (const auto& pc : a.post_codes) {
        line(fmt::format("  {:>12.3f} us  {:#010x}  {:<18} {}", pc.time_ns / 1e3, pc.value,
                         pc.context, PostCodeMeaning(pc.value)));
    }
    line("");
    line("messages (DebugPrintProtocol)");
    for (const auto& m : a.messages)
        line(fmt::format("  \"{}\"", Trim(m)));
    line("");
    line("protocols on the image handle");
    for (const auto& [guid, name] : a.protocols)
        line(fmt::format("  {:<22} {}", name, guid));
    if (!a.mmio_base.empty()) {
        line("");
        line("GetMmioBase after the boot");
        for (const MmioBaseAnswer& m : a.mmio_base) {
            line(fmt::format("  block {}  {:<20} {}", m.block, Hex(m.status), Hex(m.base)));
        }
    }

    line("");
    if (a.data_block.empty()) {
        line("configuration record: not built");
    } else {
        line(fmt::format("configuration record at {} (* differs from the default image)",
                         Hex(a.data_block_address)));
        for (const FieldValue& f : a.fields) {
            line(fmt::format("  {} {:<28} {:>5}  {}", f.differs ? '*' : ' ', f.name, f.offset,
                             FieldText(f)));
        }
    }
    line("");
    line(fmt::format("S3 boot script ({} entries)", a.s3.size()));
    for (const auto& e : a.s3)
        line("  " + S3Text(e));
    line("");
    line(fmt::format("flash operations ({})", a.flash.size()));
    for (const auto& f : a.flash)
        line("  " + FlashText(f));
    line("");
    line("registers written (final values)");
    for (const auto& [space, regs] : a.registers) {
        for (const auto& [address, value] : regs) {
            line(fmt::format("  {:<8} {:<22} {}", space, address, Hex(value)));
        }
    }
    line("");
    line(fmt::format("stray accesses ({})", a.strays.size()));
    for (const auto& e : a.strays) {
        line(fmt::format("  {} {} size {} value {}", sim::AccessKindName(e.kind), Hex(e.address),
                         int(e.size), Hex(e.value)));
    }
    line("");
    line(fmt::format("hardware rules broken ({})", a.violation_count));
    for (const RuleBreak& v : a.violations) {
        line(fmt::format("  {:>12.3f} us  {:<18} {:<34} at {} value {}", v.time_ns / 1e3, v.context,
                         v.rule, Hex(v.address), Hex(v.value)));
    }
    if (a.violation_count > a.violations.size()) {
        line(fmt::format("  ... and {} more", a.violation_count - a.violations.size()));
    }
    if (!peeks.empty()) {
        line("");
        for (const auto& [request, value] : peeks)
            line(fmt::format("{} = {}", request, Hex(value)));
    }
    return out;
}

ordered_json JsonReport(const Analysis& a, const Peeks& peeks, const sim::SimPlatform* trace_of) {
    ordered_json j;
    j["outcome"] = a.outcome;
    j["status"] = a.status ? ordered_json(Hex(*a.status)) : ordered_json(nullptr);
    j["post_codes"] = ordered_json::array();
    for (const auto& pc : a.post_codes)
        j["post_codes"].push_back(Hex(pc.value));
    j["messages"] = a.messages;
    j["protocols"] = ordered_json::array();
    for (const auto& [guid, name] : a.protocols) {
        j["protocols"].push_back(ordered_json{{"guid", guid}, {"name", name}});
    }
    j["mmio_base"] = ordered_json::array();
    for (const MmioBaseAnswer& m : a.mmio_base) {
        j["mmio_base"].push_back(
            ordered_json{{"block", m.block}, {"status", Hex(m.status)}, {"base", Hex(m.base)}});
    }
    if (a.data_block.empty()) {
        j["data_block"] = nullptr;
    } else {
        ordered_json fields = ordered_json::object();
        for (const FieldValue& f : a.fields)
            fields[f.name] = FieldText(f);
        j["data_block"] = ordered_json{{"address", Hex(a.data_block_address)},
                                       {"hex", HexBytes(a.data_block)},
                                       {"fields", fields}};
    }
    ordered_json tokens = ordered_json::object();
    for (const auto& [number, value] : a.tokens)
        tokens[std::to_string(number)] = value;
    j["tokens"] = tokens;
    j["s3_script"] = ordered_json::array();
    for (const auto& e : a.s3)
        j["s3_script"].push_back(S3Json(e));
    ordered_json erases = ordered_json::array(), programs = ordered_json::array();
    for (const auto& f : a.flash) {
        ordered_json op{{"offset", Hex(f.offset)}, {"length", f.length}};
        if (f.kind == "erase") {
            erases.push_back(op);
        } else if (f.kind == "program") {
            programs.push_back(op);
        }
    }
    j["flash"] = ordered_json{{"erases", erases}, {"programs", programs}};
    ordered_json registers = ordered_json::object();
    for (const auto& [space, regs] : a.registers) {
        ordered_json r = ordered_json::object();
        for (const auto& [address, value] : regs)
            r[address] = Hex(value);
        registers[space] = r;
    }
    j["registers"] = registers;
    ordered_json peek = ordered_json::object();
    for (const auto& [request, value] : peeks)
        peek[request] = Hex(value);
    j["peek"] = peek;
    j["stall_us"] = a.stall_us;
    j["sim_time_us"] = a.sim_time_us;
    j["accesses"] = a.accesses;
    j["stray"] = ordered_json::array();
    for (const auto& e : a.strays) {
        j["stray"].push_back(ordered_json{{"kind", sim::AccessKindName(e.kind)},
                                          {"address", Hex(e.address)},
                                          {"width", e.size},
                                          {"value", Hex(e.value)}});
    }
    j["reset"] = a.reset
                     ? ordered_json{{"port", Hex(a.reset->first)}, {"value", Hex(a.reset->second)}}
                     : ordered_json(nullptr);
    j["halt"] = a.halt ? ordered_json(Hex(*a.halt)) : ordered_json(nullptr);
    ordered_json broken = ordered_json::array();
    for (const RuleBreak& v : a.violations) {
        broken.push_back(ordered_json{{"rule", v.rule},
                                      {"text", v.text},
                                      {"context", v.context},
                                      {"time_ns", v.time_ns},
                                      {"address", Hex(v.address)},
                                      {"value", Hex(v.value)}});
    }
    j["rule_violations"] = ordered_json{{"count", a.violation_count}, {"kept", broken}};
    if (trace_of != nullptr) {
        const sim::Machine& m = trace_of->machine;
        ordered_json trace = ordered_json::array();
        for (const auto& e : m.Trace()) {
            ordered_json t{{"time_ns", e.time_ns},  {"kind", sim::AccessKindName(e.kind)},
                           {"width", e.size},       {"address", Hex(e.address)},
                           {"value", Hex(e.value)}, {"context", m.ContextNames()[e.context]}};
            if (e.kind == sim::AccessKind::Service) {
                const auto& call = m.ServiceCalls()[e.extra];
                t["service"] = call.name;
                t["arguments"] = call.arguments;
            }
            trace.push_back(t);
        }
        j["trace"] = trace;
    }
    return j;
}

std::string DiffReport(const Analysis& a, const Analysis& b) {
    std::string out;
    auto line = [&out](const std::string& s) { out += s + "\n"; };
    line(fmt::format("kivsim: \"{}\" against \"{}\"", a.board, b.board));
    if (a.outcome != b.outcome) line(fmt::format("outcome: {} | {}", a.outcome, b.outcome));
    std::vector<uint32_t> pa, pb;
    for (const auto& p : a.post_codes)
        pa.push_back(p.value);
    for (const auto& p : b.post_codes)
        pb.push_back(p.value);
    if (pa != pb) {
        auto list = [](const std::vector<uint32_t>& v) {
            std::string s;
            for (uint32_t x : v)
                s += (s.empty() ? "" : " ") + Hex(x);
            return s;
        };
        line("post codes:");
        line("  - " + list(pa));
        line("  + " + list(pb));
    }
    for (size_t i = 0; i < a.fields.size() && i < b.fields.size(); ++i) {
        if (a.fields[i].bytes != b.fields[i].bytes) {
            line(fmt::format("field {}: {} | {}", a.fields[i].name, FieldText(a.fields[i]),
                             FieldText(b.fields[i])));
        }
    }
    std::set<std::pair<std::string, std::string>> keys;
    for (const auto& [space, regs] : a.registers) {
        for (const auto& [address, value] : regs)
            keys.insert({space, address});
    }
    for (const auto& [space, regs] : b.registers) {
        for (const auto& [address, value] : regs)
            keys.insert({space, address});
    }
    auto value = [](const Analysis& x, const std::string& space, const std::string& address) {
        auto s = x.registers.find(space);
        if (s == x.registers.end()) return std::string("-");
        auto r = s->second.find(address);
        return r == s->second.end() ? std::string("-") : Hex(r->second);
    };
    for (const auto& [space, address] : keys) {
        const std::string va = value(a, space, address), vb = value(b, space, address);
        if (va != vb) line(fmt::format("register {} {}: {} | {}", space, address, va, vb));
    }
    const size_t n = std::max(a.s3.size(), b.s3.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string sa = i < a.s3.size() ? S3Text(a.s3[i]) : "-";
        const std::string sb = i < b.s3.size() ? S3Text(b.s3[i]) : "-";
        if (sa != sb) line(fmt::format("s3 entry {}: {} | {}", i + 1, sa, sb));
    }
    if (a.violation_count != b.violation_count) {
        line(fmt::format("hardware rules broken: {} | {}", a.violation_count, b.violation_count));
    }
    const size_t f = std::max(a.flash.size(), b.flash.size());
    for (size_t i = 0; i < f; ++i) {
        const std::string fa = i < a.flash.size() ? FlashText(a.flash[i]) : "-";
        const std::string fb = i < b.flash.size() ? FlashText(b.flash[i]) : "-";
        if (fa != fb) line(fmt::format("flash operation {}: {} | {}", i + 1, fa, fb));
    }
    return out;
}

json Timeline(const sim::SimPlatform& s) {
    json events = json::array();
    auto us = [](uint64_t ns) { return static_cast<double>(ns) / 1000.0; };
    const sim::Machine& m = s.machine;
    events.push_back(
        {{"name", "process_name"}, {"ph", "M"}, {"pid", 1}, {"args", {{"name", "kiv driver"}}}});
    events.push_back({{"name", "thread_name"},
                      {"ph", "M"},
                      {"pid", 1},
                      {"tid", 1},
                      {"args", {{"name", "phases and tasks"}}}});
    events.push_back({{"name", "thread_name"},
                      {"ph", "M"},
                      {"pid", 1},
                      {"tid", 2},
                      {"args", {{"name", "timer stalls"}}}});
    events.push_back({{"name", "thread_name"},
                      {"ph", "M"},
                      {"pid", 1},
                      {"tid", 3},
                      {"args", {{"name", "flash"}}}});
    // Spans of the contexts the trace was stamped with.
    const auto& trace = m.Trace();
    size_t start = 0;
    for (size_t i = 1; i <= trace.size(); ++i) {
        if (i == trace.size() || trace[i].context != trace[start].context) {
            const uint64_t begin = start == 0 ? 0 : trace[start - 1].time_ns;
            const uint64_t end = trace[i - 1].time_ns;
            events.push_back({{"name", m.ContextNames()[trace[start].context]},
                              {"cat", "task"},
                              {"ph", "X"},
                              {"ts", us(begin)},
                              {"dur", us(end - begin)},
                              {"pid", 1},
                              {"tid", 1}});
            start = i;
        }
    }
    for (const auto& stall : s.platform.pm_timer.Stalls()) {
        events.push_back({{"name", "stall"},
                          {"cat", "stall"},
                          {"ph", "X"},
                          {"ts", us(stall.start_ns)},
                          {"dur", us(stall.end_ns - stall.start_ns)},
                          {"pid", 1},
                          {"tid", 2},
                          {"args", {{"reads", stall.reads}}}});
    }
    for (const auto& op : s.platform.flash.Operations()) {
        static const char* kNames[] = {"erase", "program", "status-write", "config-write"};
        events.push_back({{"name", kNames[op.kind]},
                          {"cat", "flash"},
                          {"ph", "i"},
                          {"s", "t"},
                          {"ts", us(op.time_ns)},
                          {"pid", 1},
                          {"tid", 3},
                          {"args", {{"offset", Hex(op.address)}, {"length", op.length}}}});
    }
    return json{{"traceEvents", events}, {"displayTimeUnit", "ms"}};
}

}  // namespace kivsim
