// kivsim: boots the Kiv driver on a simulated board and reports what it did.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "firmware/boot.h"
#include "report.h"

int main(int argc, char** argv) {
    CLI::App app{"kivsim: boot the Kiv southbridge driver on a simulated board"};
    bool no_pci_io = false;
    bool no_ready_to_boot = false;
    uint32_t revision = kiv::efi::kRevision2_70;
    app.add_flag("--no-pci-io", no_pci_io, "do not install a PCI I/O protocol after start-up");
    app.add_flag("--no-ready-to-boot", no_ready_to_boot, "do not signal ReadyToBoot");
    app.add_option("--revision", revision, "system table header revision (default 0x00020046)");
    CLI11_PARSE(app, argc, argv);

    sim::SimPlatform platform(revision);
    sim::BootOptions options;
    options.install_pci_io = !no_pci_io;
    options.ready_to_boot = !no_ready_to_boot;
    const sim::BootResult result = sim::Boot(platform, options);
    std::fputs(kivsim::TextReport("default", platform, result).c_str(), stdout);
    return 0;
}
