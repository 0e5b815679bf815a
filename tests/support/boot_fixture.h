// A simulated platform with its firmware, ready to boot the driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/driver.h"
#include "firmware/boot.h"
#include "support/violations.h"

namespace kivtest {

class BootTest : public ::testing::Test {
  protected:
    explicit BootTest(uint32_t revision = kiv::efi::kRevision2_70) : sim(revision) {}
    // Whatever a test did, the driver reached no address where nothing is
    // and broke none of the hardware's ordering rules.
    void TearDown() override {
        EXPECT_TRUE(sim.machine.Strays().empty()) << "stray accesses";
        EXPECT_EQ(sim.machine.ViolationCount(), 0u) << ViolationsText(sim.machine);
    }

    sim::BootResult Boot(bool pci_io = false, bool ready_to_boot = false) {
        sim::BootOptions options;
        options.install_pci_io = pci_io;
        options.ready_to_boot = ready_to_boot;
        return sim::Boot(sim, options);
    }
    // Gives the driver's globals the values its entry point stores, for
    // tests that call a library of the driver directly.
    void AttachDriverGlobals() {
        sim::ResetDriverGlobals();
        kiv::FirmwareGlobalsSet(sim.image_handle, sim.firmware.SystemTable());
    }
    // Runs a later platform event (a protocol installation, a signal).
    sim::Outcome Later(const std::function<void()>& body) {
        sim::BootResult result;
        if (sim::RunStage(sim, result, "later", body)) {
            sim::Outcome returned;
            returned.kind = sim::OutcomeKind::Returned;
            return returned;
        }
        return result.outcome;
    }
    static std::vector<uint32_t> PostCodesOf(const sim::SimPlatform& platform) {
        std::vector<uint32_t> out;
        for (const auto& pc : platform.platform.diag.PostCodes())
            out.push_back(pc.value);
        return out;
    }
    std::vector<uint32_t> PostCodes() const { return PostCodesOf(sim); }
    // Only the codes of start-up and of the phases themselves (0xAF14,
    // 0xAF15, 0xAF06, 0xAF07, 0xAF08), not those of the tasks.
    static std::vector<uint32_t> PhaseCodesOf(const sim::SimPlatform& platform) {
        std::vector<uint32_t> out;
        for (uint32_t code : PostCodesOf(platform)) {
            switch (code) {
                case 0xB000AF14:
                case 0xB000AF15:
                case 0xB000AF06:
                case 0xB000AF07:
                case 0xB000AF08:
                    out.push_back(code);
                    break;
                default:
                    break;
            }
        }
        return out;
    }
    std::vector<uint32_t> PhaseCodes() const { return PhaseCodesOf(sim); }
    void* Interface(const kiv::efi::Guid& guid) const {
        for (const auto& i : sim.firmware.InstallationsOn(sim.image_handle)) {
            if (kiv::efi::GuidEqual(i.protocol, guid)) return i.interface;
        }
        return nullptr;
    }

    sim::SimPlatform sim;
};

}  // namespace kivtest
