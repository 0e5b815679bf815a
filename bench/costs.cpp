// Boot cost on the simulated hardware (per phase and task: simulated time,
// register accesses, stall time), flash wear over two boots, and the EFI
// image's size, as one JSON object for bench/report.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "boards.h"

namespace {

using nlohmann::ordered_json;

// Turns simulated boots into cost figures and prints them. main calls Costs for three boards, Wear
// once and Image once, and merges the results. Costs boots with tracing on because its task rows
// come from the trace: one pass over the entries finds the time span and access count of each
// context, then a pass over the timer's stalls adds stall time to the same records. Wear runs two
// boots, the second starting from the flash the first left behind. Image needs no simulator: it
// reads the section table from the file's bytes.
ordered_json Costs(const sim::Board& board) {
    sim::BoardPlatform p(board, {.trace = true});
    p.Boot();
    const sim::Machine& m = p.sim->machine;
    struct Cost {
        uint64_t first_ns = 0, last_ns = 0, accesses = 0, stall_ns = 0;
        bool seen = false;
    };
    std::map<std::string, Cost> costs;
    std::vector<std::string> order;
    uint64_t previous_ns = 0;
    for (const auto& e : m.Trace()) {
        const std::string& name = m.ContextNames()[e.context];
        // Keyed by name, so contexts that share a name merge into one row.
        Cost& c = costs[name];
        if (!c.seen) {
            c.seen = true;
            // A context starts where the previous entry ended, so the time leading up to its first
            // access is charged to it. With entries A at 100 ns, A at 250 and B at 400, A spans 0
            // to 250 and B spans 250 to 400.
            c.first_ns = previous_ns;
            order.push_back(name);
        }
        c.last_ns = e.time_ns;
        // Service entries extend the time span but are not counted as accesses.
        if (e.kind != sim::AccessKind::Service) ++c.accesses;
        previous_ns = e.time_ns;
    }
    // Each stall belongs to the context of the access that ended it.
    for (const auto& st : p.sim->platform.pm_timer.Stalls()) {
        // The binary search relies on the trace being in time order and finds the first entry at
        // or after the stall's end.
        const auto e =
            std::lower_bound(m.Trace().begin(), m.Trace().end(), st.end_ns,
                             [](const sim::TraceEntry& t, uint64_t ns) { return t.time_ns < ns; });
        // A stall that ends after the last entry has no access to belong to and is charged to no
        // row.
        if (e != m.Trace().end())
            costs[m.ContextNames()[e->context]].stall_ns += st.end_ns - st.start_ns;
    }
    // The map sorts by name; going through the order list instead keeps the rows in the order the
    // contexts first ran.
    ordered_json rows = ordered_json::array();
    for (const std::string& name : order) {
        const Cost& c = costs[name];
        rows.push_back({{"context", name},
                        {"sim_us", (c.last_ns - c.first_ns) / 1000.0},
                        {"stall_us", c.stall_ns / 1000.0},
                        {"accesses", c.accesses}});
    }
    ordered_json stalls = ordered_json::array();
    for (const auto& st : p.sim->platform.pm_timer.Stalls())
        stalls.push_back(st.last_count - st.first_count);
    // The most ticks one timer read can move the count on: a stall may end
    // up to that much less one past its length.
    const uint64_t read_ns = m.timing().io_ns;
    // Rounds up, so a part of a tick counts as a whole one. The rate enters as ticks per second:
    // at 3,000,000 a read of 500 ns is 1.5 ticks and gives 2.
    const uint64_t read_ticks = (read_ns * sim::PmTimer::kHz + 999999999u) / 1000000000u;
    return {{"board", board.name},
            {"timer_read_ticks", read_ticks},
            {"sim_us", m.NowNs() / 1000.0},
            {"stall_us", p.sim->platform.pm_timer.StallNs() / 1000.0},
            {"accesses", m.AccessCount()},
            {"stall_ticks", stalls},
            {"tasks", rows}};
}

ordered_json Wear() {
    sim::Board first = kivbench::HeavyBoard();
    sim::BoardPlatform a(first);
    a.sim->machine.SetTracing(false);
    a.Boot();
    sim::Board second = first;
    // The ROM list is emptied so that the first boot's final flash contents are what the second
    // board supplies.
    second.platform.rom.clear();
    second.platform.flash.contents = a.sim->platform.flash.Contents();
    sim::BoardPlatform b(second);
    b.sim->machine.SetTracing(false);
    b.Boot();
    return {{"first_boot",
             {{"erases", a.sim->platform.flash.Erases()},
              {"programs", a.sim->platform.flash.Programs()}}},
            {"second_boot",
             {{"erases", b.sim->platform.flash.Erases()},
              {"programs", b.sim->platform.flash.Programs()}}}};
}

template <typename T>
T At(const std::vector<uint8_t>& v, size_t o) {
    // Headers may lie at unaligned offsets, hence the copy; a read past the end gives zero.
    T x{};
    if (o + sizeof(T) <= v.size()) std::memcpy(&x, v.data() + o, sizeof(T));
    return x;
}

ordered_json Image(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
    ordered_json sections = ordered_json::object();
    // A missing file reads as empty. Anything shorter than the 64-byte DOS header is reported as 0
    // bytes with no sections.
    if (image.size() < 0x40) return {{"path", path}, {"bytes", 0}, {"sections", sections}};
    const uint32_t pe = At<uint32_t>(image, 0x3C);
    const uint16_t count = At<uint16_t>(image, pe + 6);
    const uint16_t optional = At<uint16_t>(image, pe + 20);
    for (uint16_t i = 0; i < count; ++i) {
        // Skips the 4-byte signature, the 20-byte file header and the optional header. With pe 128
        // and optional 240, the first entry is at 392 and the second at 432.
        const size_t h = size_t{pe} + 24 + optional + 40 * size_t{i};
        if (h + 40 > image.size()) break;  // a truncated section table
        std::string name(reinterpret_cast<const char*>(image.data() + h), 8);
        // The name field is padded with NULs but has no terminator when all 8 bytes are used, so
        // it is copied at full length first and cut at the first NUL here.
        name = name.c_str();
        sections[name] = {{"virtual", At<uint32_t>(image, h + 8)},
                          {"raw", At<uint32_t>(image, h + 16)}};
    }
    return {{"path", path}, {"bytes", image.size()}, {"sections", sections}};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string image = argc > 1 ? argv[1] : "build/efi/kiv.efi";
    ordered_json out{{"boards",
                      {Costs(sim::DefaultBoard()), Costs(kivbench::RomFirstBootBoard()),
                       Costs(kivbench::HeavyBoard())}},
                     {"flash_wear", Wear()},
                     {"image", Image(image)}};
    std::puts(out.dump(1).c_str());
    return 0;
}
