// Checks the built kiv.efi the way a firmware loader reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

template <typename T>
T At(const std::vector<uint8_t>& image, size_t offset) {
    T value{};
    if (offset + sizeof(T) <= image.size()) std::memcpy(&value, image.data() + offset, sizeof(T));
    return value;
}

class EfiImage : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ifstream in(KIV_EFI_IMAGE, std::ios::binary);
        if (!in) GTEST_SKIP() << "missing " << KIV_EFI_IMAGE << " (build the efi preset first)";
        image.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_GE(image.size(), 0x200u);
        ASSERT_EQ(At<uint16_t>(image, 0), 0x5A4D);  // "MZ"
        pe = At<uint32_t>(image, 0x3C);
        ASSERT_EQ(At<uint32_t>(image, pe), 0x00004550u);  // "PE\0\0"
        optional = pe + 24;
    }
    uint32_t DataDirectorySize(int index) const {
        // PE32+: 112 bytes of fields before the data directories.
        return At<uint32_t>(image, optional + 112 + 8 * index + 4);
    }
    std::vector<uint8_t> image;
    size_t pe = 0;
    size_t optional = 0;
};

TEST_F(EfiImage, IsAnX64Pe32PlusBootServiceDriver) {
    EXPECT_EQ(At<uint16_t>(image, pe + 4), 0x8664);     // machine x86-64
    EXPECT_EQ(At<uint16_t>(image, optional), 0x20B);    // PE32+
    EXPECT_EQ(At<uint16_t>(image, optional + 68), 11);  // EFI boot-service driver
    EXPECT_NE(At<uint32_t>(image, optional + 16), 0u);  // entry point
}

TEST_F(EfiImage, IsRelocatableAndImportsNothing) {
    const uint32_t directories = At<uint32_t>(image, optional + 108);
    ASSERT_GT(directories, 5u);
    EXPECT_EQ(DataDirectorySize(1), 0u) << "import table";
    EXPECT_GT(DataDirectorySize(5), 0u) << "base relocations";
}

}  // namespace

namespace {

// The entry point the loader calls is the driver's own KivImageEntry, as the
// linker's map of the image places it.
TEST_F(EfiImage, EntryPointIsTheDriversImageEntry) {
    std::ifstream map(std::string(KIV_EFI_BUILD_DIR) + "/kiv.map");
    ASSERT_TRUE(map) << "missing the linker map of kiv.efi";
    uint64_t base = 0, entry = 0;
    std::string line;
    while (std::getline(map, line)) {
        if (line.find("Preferred load address is") != std::string::npos) {
            base = std::stoull(line.substr(line.rfind(' ') + 1), nullptr, 16);
        }
        std::istringstream fields(line);
        std::string address, name, rva;
        if (fields >> address >> name >> rva && name == "KivImageEntry") {
            entry = std::stoull(rva, nullptr, 16);
        }
    }
    ASSERT_NE(base, 0u);
    ASSERT_NE(entry, 0u) << "KivImageEntry not in the image";
    EXPECT_EQ(At<uint32_t>(image, optional + 16), entry - base);
}

}  // namespace
