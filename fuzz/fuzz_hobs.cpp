// HOB contents: the reset-data HOB (any length), the MMIO-base HOB, heap
// hand-over records with any header and signature, and other drivers' GUID
// HOBs whose GUIDs are one byte off the driver's own.
#include "harness.h"
#include "kiv/guids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    sim::Board b = sim::DefaultBoard();
    if (in.ConsumeBool()) {
        b.reset_data.reset();
    } else {
        sim::ResetDataHob h;
        h.data_size = in.ConsumeIntegralInRange<size_t>(0, 400);
        h.fill = in.ConsumeIntegral<uint8_t>();
        const std::vector<uint8_t> bytes = kivfuzz::Bytes(in, 400);
        for (size_t i = 0; i < bytes.size(); ++i)
            h.bytes[24 + i] = bytes[i];
        b.reset_data = h;
    }
    if (in.ConsumeBool()) {
        b.mmio_base.reset();
    } else {
        std::array<uint64_t, 8> bases{};
        for (auto& v : bases)
            v = in.ConsumeIntegral<uint64_t>();
        b.mmio_base = bases;
    }
    const size_t records = in.ConsumeIntegralInRange<size_t>(0, 4);
    for (size_t i = 0; i < records; ++i) {
        sim::HeapRecord r;
        r.handle = in.ConsumeIntegral<uint32_t>();
        r.kind = in.ConsumeIntegral<uint8_t>();
        r.import = in.ConsumeIntegralInRange<uint8_t>(0, 2);
        r.contents = kivfuzz::Bytes(in, 256);
        if (in.ConsumeBool()) r.size = in.ConsumeIntegral<uint32_t>();
        if (in.ConsumeBool()) r.signature = in.ConsumeIntegral<uint32_t>();
        b.heap.push_back(r);
    }
    // GUID HOBs of other drivers ahead of those: lookalikes one byte off
    // the driver's own GUIDs, with any data.
    const size_t extras = in.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t i = 0; i < extras; ++i) {
        sim::GuidHob h;
        h.guid = in.ConsumeBool() ? kiv::efi::kKivResetDataHobGuid : kiv::efi::kHeapHandOverHobGuid;
        reinterpret_cast<uint8_t*>(&h.guid)[in.ConsumeIntegralInRange<size_t>(0, 15)] ^=
            in.ConsumeIntegralInRange<uint8_t>(1, 255);
        h.data = kivfuzz::Bytes(in, 64);
        b.extra_hobs.push_back(h);
    }
    // A reset-data byte can hold a reset request only through the tokens,
    // which this target leaves as the default board has them.
    kivfuzz::BootAndCheck(std::move(b));
    return 0;
}
