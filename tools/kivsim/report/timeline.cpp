/*
 * Turns a recorded run into one JSON object of trace events. Timeline first adds the metadata that
 * labels the process and its tracks, then passes the same event array through one helper per kind
 * of data, each appending to it. Contexts and timer stalls become spans with a duration; post
 * codes, flash operations and register writes become instants. A shared process number and the
 * Thread values tie each event to its labelled track.
 */
#include "timeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "kiv/post_code.h"

namespace kivsim {
namespace {

using nlohmann::json;

// Trace events count time in microseconds. Dividing as double keeps the fraction: 1500 ns gives
// 1.5.
double Us(uint64_t ns) {
    return static_cast<double>(ns) / 1000.0;
}

// The first `depth` parts of a context ("env/rom/lpc-bridge" at depth 2 is
// "env/rom"), or "" when it has fewer.
std::string_view Prefix(std::string_view context, size_t depth) {
    // Length of the prefix taken so far. For "env/rom/lpc-bridge" at depth 2 it goes from 0 to 3,
    // then to 7, which yields "env/rom".
    size_t end = 0;
    for (size_t part = 0; part < depth; ++part) {
        // The text ran out before this part: "env" at depth 2 stops here with 3 of 3 characters
        // used.
        if (end == context.size()) return {};
        // After the first part the search starts one past the slash already found; otherwise it
        // would find the same slash again.
        const size_t slash = context.find('/', end == 0 ? 0 : end + 1);
        end = slash == std::string_view::npos ? context.size() : slash;
    }
    return context.substr(0, end);
}

// One more than the number of slashes. An empty context counts as 1, but Prefix returns "" for it,
// so it draws no span.
size_t Depth(std::string_view context) {
    return static_cast<size_t>(std::count(context.begin(), context.end(), '/')) + 1;
}

// Used as the "tid" of both the label and the events of a track, so the two must agree.
enum Thread { kTasks = 1, kPostCodes = 2, kStalls = 3, kFlash = 4, kWrites = 5 };

json ThreadName(int tid, const char* name) {
    return {
        {"name", "thread_name"}, {"ph", "M"}, {"pid", 1}, {"tid", tid}, {"args", {{"name", name}}}};
}

// Phases and tasks: at each depth, one span for each run of contexts that
// share their first parts; a task's span lies inside its phase's, and a
// step's inside its task's.
void SpanEvents(const Recorder& recorder, const sim::SimPlatform& s, json& events) {
    // A span stores its context as an index into this list.
    const auto& names = s.machine.ContextNames();
    const std::vector<ContextSpan>& spans = recorder.Spans();
    size_t deepest = 0;
    for (const ContextSpan& c : spans)
        deepest = std::max(deepest, Depth(names[c.context]));
    // One pass per depth over the same spans. With "env/rom" from 0 to 10 followed by "env/rom/x"
    // from 10 to 20, depths 1 and 2 each give one span from 0 to 20, and depth 3 gives one from 10
    // to 20.
    for (size_t depth = 1; depth <= deepest; ++depth) {
        for (size_t i = 0; i < spans.size();) {
            // An empty key means this context is too shallow for the pass: the run ends at one
            // span and nothing is emitted for it.
            const std::string_view key = Prefix(names[spans[i].context], depth);
            size_t j = i + 1;
            while (j < spans.size() && !key.empty() &&
                   Prefix(names[spans[j].context], depth) == key) {
                ++j;
            }
            if (!key.empty()) {
                // Only neighbours are merged, so a context that comes back after another one gets
                // a second span. The subtraction is unsigned and relies on the spans being in time
                // order. Steps below a task also carry the "task" category.
                const uint64_t begin = spans[i].start_ns, end = spans[j - 1].end_ns;
                events.push_back({{"name", std::string(key)},
                                  {"cat", depth == 1 ? "phase" : "task"},
                                  {"ph", "X"},
                                  {"ts", Us(begin)},
                                  {"dur", Us(end - begin)},
                                  {"pid", 1},
                                  {"tid", kTasks}});
            }
            i = j;
        }
    }
}

void PostCodeEvents(const Analysis& a, json& events) {
    for (const PostCodeEntry& pc : a.post_codes) {
        // A code without a row is labelled with its hex value. The raw value is in the arguments
        // in either case.
        const kiv::PostCodeRow* row = kiv::PostCodeFind(pc.value);
        // Phase "i" is an instant, and scope "t" confines its mark to its own track.
        events.push_back({{"name", row != nullptr ? row->meaning : Hex(pc.value)},
                          {"cat", "post-code"},
                          {"ph", "i"},
                          {"s", "t"},
                          {"ts", Us(pc.time_ns)},
                          {"pid", 1},
                          {"tid", kPostCodes},
                          {"args", {{"value", Hex(pc.value)}, {"context", pc.context}}}});
    }
}

void StallEvents(const sim::SimPlatform& s, json& events) {
    for (const auto& stall : s.platform.pm_timer.Stalls()) {
        // The double braces matter: a list of pairs becomes a JSON object, while a single
        // {"reads", n} would become an array.
        events.push_back({{"name", "stall"},
                          {"cat", "stall"},
                          {"ph", "X"},
                          {"ts", Us(stall.start_ns)},
                          {"dur", Us(stall.end_ns - stall.start_ns)},
                          {"pid", 1},
                          {"tid", kStalls},
                          {"args", {{"reads", stall.reads}}}});
    }
}

void FlashEvents(const Analysis& a, json& events) {
    for (const FlashOp& op : a.flash) {
        events.push_back({{"name", op.kind},
                          {"cat", "flash"},
                          {"ph", "i"},
                          {"s", "t"},
                          {"ts", Us(op.time_ns)},
                          {"pid", 1},
                          {"tid", kFlash},
                          {"args", {{"offset", Hex(op.offset)}, {"length", op.length}}}});
    }
}

void WriteEvents(const Analysis& a, json& events) {
    for (const WriteEntry& w : a.writes) {
        // Empty for a register without a name; the event is then labelled with its space and
        // address.
        const std::string name = RegisterName(w.key);
        events.push_back(
            {{"name", name.empty() ? w.key.SpaceText() + " " + w.key.AddressText() : name},
             {"cat", "write"},
             {"ph", "i"},
             {"s", "t"},
             {"ts", Us(w.time_ns)},
             {"pid", 1},
             {"tid", kWrites},
             {"args",
              {{"space", w.key.SpaceText()},
               {"address", w.key.AddressText()},
               {"old", w.old_value ? json(w.key.ValueText(*w.old_value)) : json(nullptr)},
               {"new", w.key.ValueText(w.new_value)},
               {"context", w.context},
               {"task", w.task}}}});
    }
}

}  // namespace

json Timeline(const Analysis& a, const Recorder& recorder, const sim::SimPlatform& s,
              const TimelineOptions& options) {
    json events = json::array();
    events.push_back(
        {{"name", "process_name"}, {"ph", "M"}, {"pid", 1}, {"args", {{"name", "kiv driver"}}}});
    events.push_back(ThreadName(kTasks, "phases and tasks"));
    events.push_back(ThreadName(kPostCodes, "post codes"));
    events.push_back(ThreadName(kStalls, "timer stalls"));
    events.push_back(ThreadName(kFlash, "flash"));
    // The label goes in under the same condition as the events below, so a timeline without writes
    // shows no empty track for them.
    if (options.writes) events.push_back(ThreadName(kWrites, "register writes"));

    SpanEvents(recorder, s, events);
    PostCodeEvents(a, events);
    StallEvents(s, events);
    FlashEvents(a, events);
    if (options.writes) WriteEvents(a, events);
    // The display unit affects only how a viewer shows time; "ts" and "dur" remain in
    // microseconds.
    return json{{"traceEvents", events}, {"displayTimeUnit", "ms"}};
}

}  // namespace kivsim
