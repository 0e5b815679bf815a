#include "firmware/boot.h"

#include "kiv/guids.h"
#include "kiv/image_entry.h"
#include "kiv/post_code.h"

namespace sim {

std::string_view PostCodeContext(uint32_t value) {
    const kiv::PostCodeRow* row = kiv::PostCodeFind(value);
    return row != nullptr ? row->context : "";
}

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

namespace {
BootResult BootStages(SimPlatform& sim, const BootOptions& options);
}  // namespace

BootResult Boot(SimPlatform& sim, const BootOptions& options) {
    BootResult result = BootStages(sim, options);
    // A run stopped inside a task (a reset, a fatal stop) ended the task
    // by force: only a boot that ran to its end is held to a task's rules.
    if (result.stage == "done") sim.platform.TaskEnded();
    sim.platform.NoteWaits();
    return result;
}

namespace {

BootResult BootStages(SimPlatform& sim, const BootOptions& options) {
    BootResult result;
    ResetDriverGlobals();
    // The driver announces each phase and task on port 0x80: the task
    // before it has ended, and what follows is stamped with the new one.
    sim.machine.AddObserver(
        [&sim](const TraceEntry& e) {
            if (e.address == 0x80 && e.size == 4) {
                const std::string_view context = PostCodeContext(static_cast<uint32_t>(e.value));
                if (!context.empty()) {
                    sim.platform.TaskEnded();
                    sim.machine.SetContext(context);
                }
            }
        },
        KindBit(AccessKind::IoWrite), 0x80);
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

}  // namespace

}  // namespace sim
