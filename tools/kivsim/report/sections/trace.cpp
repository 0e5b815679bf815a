// Every access and service call as it happened. The trace is streamed while
// the driver runs (kivsim report writes it after the other sections), so the
// row has no output of its own here.
#include <fmt/format.h>

#include "json_schema.h"
#include "section.h"

namespace kivsim {

using nlohmann::ordered_json;

std::string TraceLine(const sim::Machine& m, const sim::TraceEntry& e) {
    const std::string& context = m.ContextNames()[e.context];
    if (e.kind == sim::AccessKind::Service) {
        const sim::ServiceCall& call = m.ServiceCalls()[e.extra];
        std::string line = fmt::format("{:>14.3f} us  {:<18} service   {}({})", e.time_ns / 1e3,
                                       context, call.name, call.arguments);
        if (call.has_status) line += " -> " + StatusText(call.status);
        return line;
    }
    return fmt::format("{:>14.3f} us  {:<18} {:<9} {:>2} {:<12} {}{}", e.time_ns / 1e3, context,
                       sim::AccessKindName(e.kind), e.size * 8, Hex(e.address), Hex(e.value),
                       e.stray ? "  (stray)" : "");
}

ordered_json TraceJson(const sim::Machine& m, const sim::TraceEntry& e) {
    ordered_json t{{"time_ns", e.time_ns},  {"kind", sim::AccessKindName(e.kind)},
                   {"width", e.size},       {"address", Hex(e.address)},
                   {"value", Hex(e.value)}, {"context", m.ContextNames()[e.context]}};
    if (e.kind == sim::AccessKind::Service) {
        const auto& call = m.ServiceCalls()[e.extra];
        t["service"] = call.name;
        t["arguments"] = call.arguments;
    }
    return t;
}

namespace {
namespace trace_section {

// The schema of the report's trace key, which the report writes entry by
// entry.
ordered_json Schema() {
    using namespace schema;
    return {{"trace", ArrayOf(Object({{"time_ns", Integer()},
                                      {"kind", String()},
                                      {"width", Integer()},
                                      {"address", HexText()},
                                      {"value", HexText()},
                                      {"context", String()},
                                      {"service", String()},
                                      {"arguments", String()}},
                                     {"service", "arguments"}))}};
}

}  // namespace trace_section
}  // namespace

extern const SectionRow kTraceSection;
const SectionRow kTraceSection{
    .name = "trace",
    .title = "every access and service call, as it happened",
    .by_default = false,
    .schema = trace_section::Schema,
};

}  // namespace kivsim
