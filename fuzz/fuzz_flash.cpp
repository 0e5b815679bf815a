// The flash part: identification, status and configuration bytes, a part
// that never latches or never finishes, the settings block and the read
// mode and speed the earlier phase chose.
#include "harness.h"
#include "tasks/rom/spi_flash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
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
    f.never_latches = in.ConsumeProbability<float>() < 0.1f;
    f.never_ready = in.ConsumeProbability<float>() < 0.1f;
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
    kivfuzz::BootAndCheck(b);
    return 0;
}
