// The flash part a fuzz input describes: identification, status and
// configuration bytes, the settings block and the read mode and speed the
// earlier phase chose. Shared by fuzz_flash (parts that answer) and
// fuzz_stuck (parts that never latch or never finish).
#pragma once

#include "harness.h"
#include "kiv/flash_parts.h"

namespace kivfuzz {

enum class Part { Answers, Stuck };

inline sim::Board FlashBoard(FuzzedDataProvider& in, Part part) {
    sim::Board b = sim::DefaultBoard();
    sim::FlashConfig& f = b.platform.flash;
    if (in.ConsumeBool()) {
        // A listed part is as large as its identification says (up to the
        // 16 MB that three address bytes reach).
        const kiv::FlashPartRow& row =
            kiv::FlashPartTable[in.ConsumeIntegralInRange<size_t>(0, kiv::kFlashPartCount - 1)];
        f.jedec_id = {static_cast<uint8_t>(row.JedecId), static_cast<uint8_t>(row.JedecId >> 8),
                      static_cast<uint8_t>(row.JedecId >> 16)};
        f.size = row.Size < 0x01000000u ? row.Size : 0x01000000u;
    } else {
        f.jedec_id = {in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>(),
                      in.ConsumeIntegral<uint8_t>()};
        f.size = 0x10000u << in.ConsumeIntegralInRange<unsigned>(0, 8);
    }
    f.status1 = in.ConsumeIntegral<uint8_t>();
    f.status2 = in.ConsumeIntegral<uint8_t>();
    f.status3 = in.ConsumeIntegral<uint8_t>();
    f.config_word = in.ConsumeIntegral<uint16_t>();
    f.config_byte = in.ConsumeIntegral<uint8_t>();
    // Shorter writes than a real part's keep the status polls few; the
    // driver's handling does not depend on the durations.
    f.erase_ns = 500000;
    f.program_ns = 20000;
    f.status_write_ns = 100000;
    // Whether the part never latches or never finishes: fuzz_flash keeps to
    // parts that answer, fuzz_flash_stuck to parts that do not.
    const bool never_latches = in.ConsumeProbability<float>() < 0.1f;
    const bool never_ready = in.ConsumeProbability<float>() < 0.1f;
    switch (part) {
        case Part::Answers:
            break;
        case Part::Stuck:
            // At least one of the two, as the input chose (latching first).
            f.never_latches = never_latches || !never_ready;
            f.never_ready = never_ready;
            break;
    }
    b.platform.rom.clear();
    const uint32_t places[] = {0xFF020000, 0xFF820000, 0xFFC20000, 0xFFE20000, 0xFFF20000};
    const size_t blocks = in.ConsumeIntegralInRange<size_t>(0, 2);
    for (size_t i = 0; i < blocks; ++i) {
        sim::RomPatch patch =
            sim::RomSettingsBlock(places[in.ConsumeIntegralInRange<size_t>(0, 4)],
                                  in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>());
        const std::vector<uint8_t> extra = kivfuzz::Bytes(in, 256);
        for (size_t k = 4; k < extra.size() && k < patch.bytes.size(); ++k)
            patch.bytes[k] = extra[k];
        b.platform.rom.push_back(patch);
    }
    // The read mode and speed the earlier boot phase chose (HOB bytes 36, 34).
    b.reset_data->bytes[36] = in.ConsumeIntegral<uint8_t>();
    b.reset_data->bytes[34] = in.ConsumeIntegral<uint8_t>();
    return b;
}

}  // namespace kivfuzz
