// Hardware that reads back garbage: every register the models give no value
// of their own powers on with a fuzzed pattern, and the modelled devices
// take fuzzed settings. A PM timer that never advances is fuzz_stuck's: its
// stalls run to their bound.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    sim::Board b = sim::DefaultBoard();
    sim::PlatformConfig& p = b.platform;
    p.power_on_pattern = kivfuzz::Bytes(in, 16);
    p.cpu_signature = in.ConsumeIntegral<uint32_t>();
    p.package_type = in.ConsumeIntegralInRange<uint32_t>(0, 15);
    p.sata.ports_present = in.ConsumeIntegral<uint8_t>();
    p.sata.enclosure_never_sends = in.ConsumeBool();
    p.xgbe_ports_present = in.ConsumeIntegralInRange<uint8_t>(0, 15);
    in.ConsumeBool();  // was: a dead PM timer (the corpus keeps its layout)
    if (in.ConsumeBool()) p.host_bridge_id = in.ConsumeIntegral<uint32_t>();
    kivfuzz::BootAndCheck(std::move(b));
    return 0;
}
