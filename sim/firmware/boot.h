// Boots the driver on a simulated platform: calls its image entry point,
// then plays the platform's later events (a PCI I/O protocol installation,
// ReadyToBoot) and reports how the run ended.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "chip/platform.h"
#include "firmware/debug_print_service.h"
#include "firmware/firmware.h"
#include "firmware/pcd_database.h"
#include "firmware/s3.h"
#include "machine/machine.h"

namespace sim {

struct BootOptions {
    bool install_pci_io = true;
    bool ready_to_boot = true;
};

struct BootResult {
    Outcome outcome;  // how the run ended
    bool entry_returned = false;
    uint64_t entry_status = 0;  // the entry point's status, when it returned
    std::string stage;          // entry, pci-io, ready-to-boot: where the run ended
};

// How a platform is run: what is recorded of its accesses.
struct PlatformOptions {
    // Keep the in-memory trace of every access (Machine::Trace). Off, a boot
    // costs no trace work; strays, the access count, the service calls and
    // observers work either way.
    bool trace = false;
    // Streams the trace instead of holding it: called with the machine and
    // each entry of the kinds asked for as it happens, stamped as a trace
    // entry is (a service entry's `extra` indexes the machine's
    // ServiceCalls()). Attached before the platform is built, and again to
    // the new machine of each reset.
    using Sink = std::function<void(const Machine&, const TraceEntry&)>;
    Sink sink = {};
    AccessKinds sink_kinds = kAllAccessKinds;
};

// A complete simulated platform: machine, chip models and firmware. The
// trace is on unless the options turn it off.
struct SimPlatform {
    explicit SimPlatform(uint32_t system_table_revision = kiv::efi::kRevision2_70,
                         const PlatformConfig& config = {},
                         const PlatformOptions& options = {.trace = true})
        : machine(options.trace, SinkObserver(options.sink, machine), options.sink_kinds),
          platform(machine, config),
          firmware(machine, system_table_revision),
          pcd(firmware),
          debug_print(firmware),
          s3(firmware) {
        image_handle = firmware.NewHandle();
        pcd.Install();
        debug_print.Install();
        s3.Install();
    }
    static Machine::Observer SinkObserver(const PlatformOptions::Sink& sink, const Machine& m) {
        if (!sink) return {};
        return [sink, &m](const TraceEntry& e) { sink(m, e); };
    }

    // Everything a boot can change, as it is now, and put back on the same
    // objects: a platform saved before anything ran boots after Restore as a
    // new one does.
    struct Saved {
        std::shared_ptr<const Machine::Saved> machine;
        std::shared_ptr<const Platform::Saved> platform;
        std::shared_ptr<const Firmware::Saved> firmware;
        PcdDatabase::Saved pcd;
        DebugPrint::Saved debug_print;
        S3SaveState::Saved s3;
        kiv::efi::Handle image_handle;
    };
    std::shared_ptr<const Saved> Save() const {
        return std::make_shared<const Saved>(Saved{machine.Save(), platform.Save(), firmware.Save(),
                                                   pcd.Save(), debug_print.Save(), s3.Save(),
                                                   image_handle});
    }
    void Restore(const Saved& saved) {
        machine.Restore(*saved.machine);
        platform.Restore(*saved.platform);
        firmware.Restore(*saved.firmware);
        pcd.Restore(saved.pcd);
        debug_print.Restore(saved.debug_print);
        s3.Restore(saved.s3);
        image_handle = saved.image_handle;
    }

    Machine machine;
    Platform platform;
    Firmware firmware;
    PcdDatabase pcd;         // installed; Uninstall() for a platform without it
    DebugPrint debug_print;  // installed; Uninstall() for a platform without it
    S3SaveState s3;          // installed
    kiv::efi::Handle image_handle = nullptr;
};

// The phase or task a post code of the driver announces ("env/acpi"), or
// "" for a code that is not one.
std::string_view PostCodeContext(uint32_t value);

// Loads the driver afresh (its globals as at load) and runs it.
BootResult Boot(SimPlatform& sim, const BootOptions& options = {});

// Runs one platform event with the machine in scope; returns false and sets
// the result's outcome when the run ended inside it.
bool RunStage(SimPlatform& sim, BootResult& result, const std::string& stage,
              const std::function<void()>& body);

}  // namespace sim
