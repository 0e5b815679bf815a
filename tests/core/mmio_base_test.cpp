#include "core/mmio_base.h"

#include <gtest/gtest.h>

#include <cstring>

#include "firmware/hob_list.h"
#include "kiv/guids.h"
#include "support/boot_fixture.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;

class MmioBaseTest : public BootTest {
  protected:
    // Entry n is a 64-bit base at data offset 8 * n, so block 3 is 0xFEB03000. hob_data skips the
    // PHIT HOB (56 bytes) and the header with GUID (24) and points into the installed list, so a
    // test can change an entry in place.
    void InstallHob() {
        std::vector<uint8_t> data(64);
        for (uint64_t n = 0; n < 8; ++n) {
            const uint64_t base = 0xFEB00000 + n * 0x1000;
            std::memcpy(&data[8 * n], &base, 8);
        }
        hob_data =
            sim::HobListBuilder().AddGuidHob(efi::kKivMmioBaseHobGuid, data).Install(sim.firmware) +
            56 + 24;
    }
    efi::Status Get(uint8_t block, uint64_t* base) {
        // Booting comes first, because the driver's entry is what installs the protocol looked up
        // next.
        Boot();
        auto* protocol =
            static_cast<kiv::KivMmioBaseProtocol*>(Interface(efi::kKivMmioBaseProtocolGuid));
        efi::Status status = 0;
        Later([&] { status = protocol->getMmioBase(protocol, block, base); });
        return status;
    }
    uint8_t* hob_data = nullptr;
};

TEST_F(MmioBaseTest, BlockZeroIsTheAcpiMmioRegionEvenWithoutTheHob) {
    uint64_t base = 1;
    EXPECT_EQ(Get(0, &base), efi::kSuccess);
    EXPECT_EQ(base, 0xFED80000u);
}

TEST_F(MmioBaseTest, BlocksFromEightUpAreInvalidWithAZeroResult) {
    for (uint8_t block : {8, 255}) {
        // Starts at 1 so that the zero result must have been written by the call.
        uint64_t base = 1;
        EXPECT_EQ(Get(block, &base), efi::kInvalidParameter);
        EXPECT_EQ(base, 0u);
    }
}

TEST_F(MmioBaseTest, OtherBlocksComeFromTheHobReadAfreshOnEveryCall) {
    uint64_t base = 1;
    EXPECT_EQ(Get(3, &base), efi::kUnsupported);
    EXPECT_EQ(base, 0u);

    InstallHob();
    EXPECT_EQ(Get(3, &base), efi::kSuccess);
    EXPECT_EQ(base, 0xFEB03000u);
    const uint64_t moved = 0xC0000000;
    // Changes the entry inside the installed HOB. An answer remembered from the call before would
    // still be 0xFEB03000.
    std::memcpy(hob_data + 8 * 3, &moved, 8);
    EXPECT_EQ(Get(3, &base), efi::kSuccess);
    EXPECT_EQ(base, moved);
}

TEST_F(MmioBaseTest, FailedRecordAllocationInstallsNothing) {
    // Allocations: report buffer, private record, data block, then the record.
    sim.firmware.FailAllocation(4);
    EXPECT_EQ(Boot().entry_status, efi::kOutOfResources);
    const auto installed = sim.firmware.InstallationsOn(sim.image_handle);
    ASSERT_EQ(installed.size(), 2u);  // KivInitProtocol and KivEnvDoneProtocol only
    EXPECT_TRUE(efi::GuidEqual(installed[1].protocol, efi::kKivEnvDoneProtocolGuid));
}

// A HOB whose GUID differs from KivMmioBaseHob's in any one of its 16 bytes
// is another HOB: the protocol answers from the real one behind it.
TEST(MmioBaseHobLookup, ComparesAllSixteenBytesOfTheGuid) {
    auto bases = [](uint64_t first) {
        std::vector<uint8_t> data(64);
        for (uint64_t n = 0; n < 8; ++n) {
            const uint64_t base = first + n * 0x1000;
            std::memcpy(&data[8 * n], &base, 8);
        }
        return data;
    };
    // Flips one bit in one GUID byte per round. The lookalike stands first in the list, so a
    // comparison that skipped that byte would take it and answer 0xDEAD2000 for block 2 instead of
    // 0xFEB02000.
    for (size_t byte = 0; byte < sizeof(efi::Guid); ++byte) {
        SCOPED_TRACE(::testing::Message() << "GUID byte " << byte);
        efi::Guid lookalike = efi::kKivMmioBaseHobGuid;
        reinterpret_cast<uint8_t*>(&lookalike)[byte] ^= 0x01;
        sim::SimPlatform sim;
        sim::HobListBuilder()
            .AddGuidHob(lookalike, bases(0xDEAD0000))
            .AddGuidHob(efi::kKivMmioBaseHobGuid, bases(0xFEB00000))
            .Install(sim.firmware);
        sim::Boot(sim, {false, false});
        kiv::KivMmioBaseProtocol* protocol = nullptr;
        for (const auto& i : sim.firmware.InstallationsOn(sim.image_handle)) {
            if (efi::GuidEqual(i.protocol, efi::kKivMmioBaseProtocolGuid))
                protocol = static_cast<kiv::KivMmioBaseProtocol*>(i.interface);
        }
        ASSERT_NE(protocol, nullptr);
        uint64_t base = 0;
        sim::BootResult r;
        sim::RunStage(sim, r, "later", [&] { protocol->getMmioBase(protocol, 2, &base); });
        EXPECT_EQ(base, 0xFEB02000u);
        EXPECT_TRUE(sim.machine.Strays().empty());
        EXPECT_EQ(sim.machine.ViolationCount(), 0u);
    }
}

}  // namespace
}  // namespace kivtest
