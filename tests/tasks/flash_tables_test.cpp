// The flash part table and the dummy-cycle table, every row, through what
// the driver does with a part that answers the row's identification: the
// row copied into the configuration record, the fast-read speed it chooses,
// the status write that sets its enable bit, and for the parts with a
// volatile configuration byte the dummy-cycle count each read mode wants.
// The rows are transcribed here by hand from the parts' documented values.
#include <gtest/gtest.h>

#include <algorithm>

#include "firmware/boot.h"
#include "tasks/rom/spi_flash.h"

namespace kivtest {
namespace {

struct PartRow {
    uint8_t manufacturer, type, capacity;
    uint32_t size, sector;
    uint16_t normal, fast, dual, quad;
    uint8_t enable_read_opcode, status_write_opcode, status_bytes;
    uint16_t enable_mask;
    uint8_t speed;  // SpiFastReadSpeed chosen from the quad rate
};

const PartRow kParts[] = {
    {0xC2, 0x24, 0x15, 0x00200000, 0x1000, 33, 108, 150, 300, 0x05, 0x01, 1, 0x0040, 1},
    {0xC2, 0x25, 0x15, 0x00200000, 0x1000, 33, 108, 160, 432, 0x05, 0x01, 1, 0x0040, 1},
    {0xC2, 0x5E, 0x16, 0x00400000, 0x1000, 33, 104, 208, 400, 0x05, 0x01, 1, 0x0040, 1},
    {0xC2, 0x20, 0x17, 0x00800000, 0x1000, 50, 104, 140, 280, 0x05, 0x01, 1, 0x0040, 1},
    {0xC2, 0x25, 0x37, 0x00800000, 0x1000, 33, 104, 168, 432, 0x05, 0x01, 1, 0x0040, 1},
    {0xC2, 0x25, 0x38, 0x01000000, 0x1000, 33, 104, 168, 432, 0x05, 0x01, 1, 0x0040, 1},
    {0xC2, 0x20, 0x18, 0x01000000, 0x1000, 33, 104, 168, 208, 0x05, 0x01, 1, 0x0040, 2},
    {0xC2, 0x25, 0x39, 0x02000000, 0x1000, 33, 104, 168, 432, 0x05, 0x01, 1, 0x0040, 1},
    {0x9D, 0x15, 0x46, 0x00400000, 0x1000, 33, 104, 208, 400, 0x05, 0x01, 1, 0x0040, 1},
    {0xEF, 0x40, 0x15, 0x00200000, 0x1000, 33, 104, 208, 416, 0x35, 0x01, 2, 0x0200, 1},
    {0xEF, 0x40, 0x16, 0x00400000, 0x1000, 33, 104, 208, 320, 0x35, 0x01, 2, 0x0200, 1},
    {0xEF, 0x40, 0x17, 0x00800000, 0x1000, 104, 104, 208, 416, 0x35, 0x01, 2, 0x0200, 1},
    {0xEF, 0x60, 0x17, 0x00800000, 0x1000, 104, 104, 208, 416, 0x35, 0x01, 2, 0x0200, 1},
    {0xEF, 0x60, 0x18, 0x01000000, 0x1000, 104, 104, 208, 416, 0x35, 0x01, 2, 0x0200, 1},
    {0xEF, 0x40, 0x19, 0x02000000, 0x1000, 104, 104, 208, 416, 0x35, 0x01, 2, 0x0200, 1},
    {0xEF, 0x60, 0x19, 0x02000000, 0x1000, 104, 104, 208, 416, 0x35, 0x01, 2, 0x0200, 1},
    {0xEF, 0x40, 0x18, 0x01000000, 0x1000, 104, 104, 208, 208, 0x35, 0x01, 2, 0x0200, 2},
    {0xBF, 0x26, 0x43, 0x00800000, 0x1000, 40, 104, 160, 416, 0x35, 0x01, 2, 0x0200, 1},
    {0xC8, 0x40, 0x16, 0x00400000, 0x1000, 33, 100, 160, 320, 0x35, 0x01, 2, 0x0200, 1},
    {0xC8, 0x60, 0x17, 0x00800000, 0x1000, 100, 100, 160, 320, 0x35, 0x01, 2, 0x0200, 1},
    {0xC8, 0x60, 0x18, 0x01000000, 0x1000, 120, 120, 240, 480, 0x35, 0x01, 2, 0x0200, 1},
    {0xC8, 0x60, 0x19, 0x02000000, 0x1000, 120, 120, 240, 480, 0x35, 0x01, 2, 0x0200, 1},
    {0x37, 0x40, 0x16, 0x00400000, 0x1000, 33, 100, 200, 400, 0x35, 0x01, 2, 0x0200, 1},
    {0x01, 0x40, 0x16, 0x00400000, 0x1000, 50, 108, 216, 432, 0x35, 0x01, 3, 0x0200, 1},
    {0x01, 0x40, 0x17, 0x00800000, 0x1000, 50, 108, 216, 432, 0x35, 0x01, 3, 0x0200, 1},
    {0x20, 0xBA, 0x16, 0x00400000, 0x1000, 108, 108, 216, 432, 0x00, 0x00, 1, 0x0000, 1},
    {0x20, 0xBA, 0x17, 0x00800000, 0x1000, 108, 108, 216, 432, 0x00, 0x00, 1, 0x0000, 1},
    {0x20, 0xBB, 0x16, 0x00400000, 0x1000, 108, 108, 216, 432, 0x00, 0x00, 1, 0x0000, 1},
    {0x20, 0xBB, 0x17, 0x00800000, 0x1000, 108, 108, 216, 432, 0x00, 0x00, 1, 0x0000, 1},
    {0x20, 0xBB, 0x18, 0x01000000, 0x1000, 108, 108, 216, 432, 0x00, 0x00, 1, 0x0000, 1},
};

sim::PlatformConfig Part(uint8_t manufacturer, uint8_t type, uint8_t capacity, uint32_t size) {
    sim::PlatformConfig c;
    c.flash.jedec_id = {manufacturer, type, capacity};
    // The simulated part holds at most 16 MB; the record's size comes from the row.
    c.flash.size = std::min<uint32_t>(size, 0x01000000);
    c.flash.status1 = 0;
    c.flash.status2 = 0;  // the enable bit clear, whichever byte holds it
    return c;
}

// A part that answers a row's identification: the lookup takes read mode 5
// and the speed the quad rate gives, and copies the row field by field.
// Without its enable bit, a part that has one gets a status write of its
// enable mask: the row's opcode, as many bytes as its status-byte count.
TEST(FlashPartRows, EachPartIsFoundCopiedAndEnabled) {
    ASSERT_EQ(std::size(kParts), 30u);
    for (size_t i = 0; i < std::size(kParts); ++i) {
        const PartRow& r = kParts[i];
        SCOPED_TRACE(::testing::Message() << "row " << i);
        sim::SimPlatform p(kiv::efi::kRevision2_70,
                           Part(r.manufacturer, r.type, r.capacity, r.size));
        kiv::KivDataBlock b = kiv::kKivDataBlockDefault;
        b.SpiFastReadSpeed = 0x77;
        sim::BootResult result;
        bool listed = false;
        sim::RunStage(p, result, "lookup", [&] { listed = kiv::FlashPartLookup(&b); });
        ASSERT_TRUE(listed);
        EXPECT_EQ(b.SpiReadMode, 5);
        EXPECT_EQ(b.SpiFastReadSpeed, r.speed);
        EXPECT_EQ(b.SpiFlashJedecId,
                  uint32_t{r.manufacturer} | uint32_t{r.type} << 8 | uint32_t{r.capacity} << 16);
        EXPECT_EQ(b.SpiFlashSize, r.size);
        EXPECT_EQ(b.SpiFlashSectorSize, r.sector);
        EXPECT_EQ(b.SpiFlashNormalReadRate, r.normal);
        EXPECT_EQ(b.SpiFlashFastReadRate, r.fast);
        EXPECT_EQ(b.SpiFlashDualReadRate, r.dual);
        EXPECT_EQ(b.SpiFlashQuadReadRate, r.quad);
        EXPECT_EQ(b.SpiFlashEnableReadOpcode, r.enable_read_opcode);
        EXPECT_EQ(b.SpiFlashStatusWriteOpcode, r.status_write_opcode);
        EXPECT_EQ(b.SpiFlashStatusByteCount, r.status_bytes);
        EXPECT_EQ(b.SpiFlashEnableMask, r.enable_mask);

        if (r.enable_mask == 0) continue;  // the parts with a configuration byte instead
        const size_t from = p.platform.spi.Log().size();
        sim::RunStage(p, result, "ensure", [&] { kiv::FlashEnableBitEnsure(b.SpiFlashJedecId); });
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> writes;
        for (size_t k = from; k < p.platform.spi.Log().size(); ++k) {
            const sim::SpiCommandRecord& c = p.platform.spi.Log()[k];
            if (c.opcode == 0x06 || c.opcode == r.status_write_opcode) {
                writes.push_back({c.opcode, c.transmit});
            }
        }
        std::vector<uint8_t> mask = {static_cast<uint8_t>(r.enable_mask),
                                     static_cast<uint8_t>(r.enable_mask >> 8), 0};
        mask.resize(r.status_bytes);
        EXPECT_EQ(writes, (std::vector<std::pair<uint8_t, std::vector<uint8_t>>>{
                              {0x06, {}}, {r.status_write_opcode, mask}}));
    }
}

// Manufacturer 0x20: bits 7:4 of the volatile configuration byte hold the
// dummy cycles each read mode wants, bits 11:9 of the configuration word
// the value expected with them.
TEST(FlashDummyCycleRows, EachModeWantsItsCountAndWordValue) {
    const struct {
        uint8_t mode, cycles, word_field;
    } rows[] = {{0, 15, 7}, {1, 15, 7}, {2, 8, 1}, {3, 8, 7}, {4, 4, 2},
                {5, 10, 4}, {6, 15, 7}, {7, 8, 0}, {8, 15, 7}};
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(r.mode));
        const uint8_t right = static_cast<uint8_t>(r.cycles << 4 | 0x0B);
        // The word's other bits all set: only bits 11:9 count.
        const uint16_t word = static_cast<uint16_t>(r.word_field << 9 | 0xF1FF);
        const uint16_t other_word = static_cast<uint16_t>((r.word_field ^ 1) << 9 | 0xF1FF);
        const struct {
            const char* what;
            uint8_t byte;
            uint16_t word;
            bool written;
        } cases[] = {
            {"count 0, word right", 0x0B, word, true},
            {"both right", right, word, false},
            {"count right, word not", right, other_word, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            sim::PlatformConfig config = Part(0x20, 0xBA, 0x17, 0x00800000);
            config.flash.config_byte = c.byte;
            config.flash.config_word = c.word;
            sim::SimPlatform p(kiv::efi::kRevision2_70, config);
            sim::BootResult result;
            bool ok = false;
            sim::RunStage(p, result, "dummy", [&] { ok = kiv::FlashDummyCyclesSet(0x20, r.mode); });
            EXPECT_TRUE(ok);
            size_t config_writes = 0;
            for (const sim::FlashOperation& op : p.platform.flash.Operations())
                config_writes += op.kind == sim::FlashOperation::ConfigWrite;
            EXPECT_EQ(config_writes, c.written ? 1u : 0u);
            EXPECT_EQ(p.platform.flash.ConfigByte(), right);
        }
    }
}

}  // namespace
}  // namespace kivtest
