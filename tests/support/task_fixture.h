// Runs single driver tasks on a fresh simulated platform with a data block
// that starts as the default image, and reads back what they did.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "core/driver.h"
#include "firmware/boot.h"
#include "kiv/data_block.h"
#include "support/machine_fixture.h"
#include "support/violations.h"

namespace kivtest {

class TaskTest : public ::testing::Test {
  protected:
    explicit TaskTest(const sim::PlatformConfig& config = {})
        : sim(kiv::efi::kRevision2_70, config) {
        sim::ResetDriverGlobals();
        kiv::FirmwareGlobalsSet(sim.image_handle, sim.firmware.SystemTable());
        // The block lives in pool memory below 4 GiB, as the driver's does.
        void* memory = sim.firmware.ReserveMemory(sizeof(kiv::KivDataBlock));
        block = new (memory) kiv::KivDataBlock(kiv::kKivDataBlockDefault);
    }

    // Whatever a test did, the driver reached no address where nothing is
    // and broke none of the hardware's ordering rules.
    void TearDown() override {
        EXPECT_TRUE(sim.machine.Strays().empty()) << "stray accesses";
        EXPECT_EQ(sim.machine.ViolationCount(), 0u) << ViolationsText(sim.machine);
    }

    // Runs the task (or any driver code); returns how the run ended.
    sim::Outcome Run(const std::function<void()>& body) {
        mark_ = sim.machine.Trace().size();
        sim::BootResult result;
        if (sim::RunStage(sim, result, "task", body)) {
            sim.platform.TaskEnded();
            sim::Outcome returned;
            returned.kind = sim::OutcomeKind::Returned;
            return returned;
        }
        return result.outcome;
    }
    sim::Outcome Run(void (*task)(kiv::KivDataBlock*)) {
        return Run([&] { task(block); });
    }

    // Hardware accesses of the last run, in order.
    std::vector<Access> Accesses() const {
        std::vector<Access> out;
        const auto& trace = sim.machine.Trace();
        for (size_t i = mark_; i < trace.size(); ++i) {
            if (trace[i].kind != sim::AccessKind::Service) {
                out.push_back({trace[i].kind, trace[i].address, trace[i].size, trace[i].value});
            }
        }
        return out;
    }
    std::vector<Access> Writes() const {
        std::vector<Access> out;
        for (const Access& a : Accesses()) {
            if (a.kind == sim::AccessKind::MemWrite || a.kind == sim::AccessKind::IoWrite) {
                out.push_back(a);
            }
        }
        return out;
    }
    // Accesses of the last run that touched [address, address + size).
    std::vector<Access> At(uint64_t address, uint64_t size = 1) const {
        std::vector<Access> out;
        for (const Access& a : Accesses()) {
            if ((a.kind == sim::AccessKind::MemRead || a.kind == sim::AccessKind::MemWrite) &&
                a.address < address + size && address < a.address + a.size) {
                out.push_back(a);
            }
        }
        return out;
    }
    std::vector<uint32_t> PostCodes() const {
        std::vector<uint32_t> out;
        for (const auto& pc : sim.platform.diag.PostCodes())
            out.push_back(pc.value);
        return out;
    }
    uint64_t Peek(uint64_t address, unsigned size = 1) { return sim.machine.Peek(address, size); }
    void Poke(uint64_t address, unsigned size, uint64_t value) {
        sim.machine.Poke(address, size, value);
    }

    sim::SimPlatform sim;
    kiv::KivDataBlock* block = nullptr;

  private:
    size_t mark_ = 0;
};

}  // namespace kivtest
