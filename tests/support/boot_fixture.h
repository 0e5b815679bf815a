// A simulated platform with its firmware, ready to boot the driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/driver.h"
#include "firmware/boot.h"

namespace kivtest {

class BootTest : public ::testing::Test {
  protected:
    explicit BootTest(uint32_t revision = kiv::efi::kRevision2_70) : sim(revision) {}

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
        kiv::gImageHandle = sim.image_handle;
        kiv::gSystemTable = sim.firmware.SystemTable();
        kiv::gBootServices = sim.firmware.BootServices();
        kiv::gRuntimeServices = sim.firmware.RuntimeServices();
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
    std::vector<uint32_t> PostCodes() const {
        std::vector<uint32_t> out;
        for (const auto& pc : sim.platform.diag.PostCodes())
            out.push_back(pc.value);
        return out;
    }
    void* Interface(const kiv::efi::Guid& guid) const {
        for (const auto& i : sim.firmware.InstallationsOn(sim.image_handle)) {
            if (kiv::efi::GuidEqual(i.protocol, guid)) return i.interface;
        }
        return nullptr;
    }

    sim::SimPlatform sim;
};

}  // namespace kivtest
