// A fresh simulated Kiv platform for every test, with helpers that read the
// trace the way a firmware engineer reads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "chip/platform.h"
#include "machine/machine.h"
#include "support/violations.h"

namespace kivtest {

struct Access {
    sim::AccessKind kind;
    uint64_t address;
    uint8_t size;
    uint64_t value;
    bool operator==(const Access&) const = default;
};

inline void PrintTo(const Access& a, std::ostream* os) {
    *os << sim::AccessKindName(a.kind) << " 0x" << std::hex << a.address << "/" << std::dec
        << int(a.size) << " = 0x" << std::hex << a.value;
}

class MachineTest : public ::testing::Test {
  protected:
    MachineTest() : platform(machine), scope(machine) { sim::ResetDriverGlobals(); }
    // Whatever a test did, it broke none of the hardware's ordering rules
    // (a test of a rule clears what it expected).
    void TearDown() override { EXPECT_EQ(machine.ViolationCount(), 0u) << ViolationsText(machine); }

    // Every port, memory, MSR and processor access from trace index `from`
    // on, without service calls.
    std::vector<Access> Accesses(size_t from = 0) const {
        std::vector<Access> out;
        const auto& trace = machine.Trace();
        for (size_t i = from; i < trace.size(); ++i) {
            const auto& e = trace[i];
            if (e.kind != sim::AccessKind::Service)
                out.push_back({e.kind, e.address, e.size, e.value});
        }
        return out;
    }
    std::vector<Access> Accesses(sim::AccessKind kind) const {
        std::vector<Access> out;
        for (const auto& e : machine.Trace()) {
            if (e.kind == kind) out.push_back({e.kind, e.address, e.size, e.value});
        }
        return out;
    }
    // Values written to one port, in order.
    std::vector<uint64_t> PortWrites(uint16_t port) const {
        std::vector<uint64_t> out;
        for (const auto& e : machine.Trace()) {
            if (e.kind == sim::AccessKind::IoWrite && e.address == port) out.push_back(e.value);
        }
        return out;
    }
    size_t TraceMark() const { return machine.Trace().size(); }
    // Runs code that may end the simulated run; returns how it ended.
    sim::Outcome Run(const std::function<void()>& body) {
        try {
            body();
        } catch (const sim::RunStopped& stop) {
            return stop.outcome;
        }
        return sim::Outcome{sim::OutcomeKind::Returned, 0, 0, 0, 0, {}};
    }

    sim::Machine machine;
    sim::Platform platform;
    sim::MachineScope scope;
};

constexpr Access IoW(uint64_t port, uint8_t size, uint64_t value) {
    return {sim::AccessKind::IoWrite, port, size, value};
}
constexpr Access IoR(uint64_t port, uint8_t size, uint64_t value) {
    return {sim::AccessKind::IoRead, port, size, value};
}
constexpr Access MemW(uint64_t address, uint8_t size, uint64_t value) {
    return {sim::AccessKind::MemWrite, address, size, value};
}
constexpr Access MemR(uint64_t address, uint8_t size, uint64_t value) {
    return {sim::AccessKind::MemRead, address, size, value};
}

}  // namespace kivtest
