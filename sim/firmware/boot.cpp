#include "firmware/boot.h"

#include "core/driver.h"
#include "uefi/guids.h"

namespace sim {

bool RunStage(SimPlatform& sim, BootResult& result, const std::string& stage,
              const std::function<void()>& body) {
    MachineScope scope(sim.machine);
    Firmware* previous = sim.firmware.MakeCurrent();
    sim.machine.SetContext(stage);
    result.stage = stage;
    bool finished = true;
    try {
        body();
    } catch (const RunStopped& stop) {
        result.outcome = stop.outcome;
        finished = false;
    }
    Firmware::Restore(previous);
    return finished;
}

BootResult Boot(SimPlatform& sim, const BootOptions& options) {
    BootResult result;
    ResetDriverGlobals();
    const bool returned = RunStage(sim, result, "entry", [&] {
        result.entry_status = KivImageEntry(sim.image_handle, sim.firmware.SystemTable());
        result.entry_returned = true;
    });
    if (!returned) return result;
    result.outcome = Outcome{OutcomeKind::Returned, result.entry_status, 0, 0, 0, {}};
    // The platform goes on whatever the driver returned: other drivers still
    // install PCI I/O instances and the boot manager still signals ReadyToBoot.
    if (options.install_pci_io) {
        static uint64_t pci_io_interface = 0;
        if (!RunStage(sim, result, "pci-io", [&] {
                kiv::efi::Handle handle = nullptr;
                sim.firmware.Install(&handle, kiv::efi::kPciIoProtocolGuid, &pci_io_interface);
            })) {
            return result;
        }
    }
    if (options.ready_to_boot) {
        if (!RunStage(sim, result, "ready-to-boot",
                      [&] { sim.firmware.SignalGroup(kiv::efi::kReadyToBootEventGroupGuid); })) {
            return result;
        }
    }
    result.stage = "done";
    return result;
}

}  // namespace sim
