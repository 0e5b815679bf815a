// Checks the built kiv.efi, and kivdump.efi, the way a firmware loader reads them.
#include <gtest/gtest.h>

#include <algorithm>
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
    virtual std::string Path() const { return KIV_EFI_IMAGE; }
    void SetUp() override {
        std::ifstream in(Path(), std::ios::binary);
        if (!in) GTEST_SKIP() << "missing " << Path() << " (build the efi preset first)";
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
    uint32_t DataDirectoryRva(int index) const {
        return At<uint32_t>(image, optional + 112 + 8 * index);
    }
    // The file offset of an RVA, through the section table; 0 when no
    // section holds it.
    size_t FileOffset(uint32_t rva) const {
        const size_t sections = optional + At<uint16_t>(image, pe + 20);
        for (uint16_t i = 0; i < At<uint16_t>(image, pe + 6); ++i) {
            const size_t s = sections + 40 * i;
            const uint32_t address = At<uint32_t>(image, s + 12);
            const uint32_t raw = At<uint32_t>(image, s + 16);
            if (rva >= address && rva < address + raw)
                return At<uint32_t>(image, s + 20) + rva - address;
        }
        return 0;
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

// kivdump.efi: a UEFI application, started from a shell or a boot manager.
class KivdumpImage : public EfiImage {
  protected:
    std::string Path() const override { return std::string(KIV_EFI_BUILD_DIR) + "/kivdump.efi"; }
};

TEST_F(KivdumpImage, IsAnX64Pe32PlusApplicationThatImportsNothing) {
    EXPECT_EQ(At<uint16_t>(image, pe + 4), 0x8664);     // machine x86-64
    EXPECT_EQ(At<uint16_t>(image, optional), 0x20B);    // PE32+
    EXPECT_EQ(At<uint16_t>(image, optional + 68), 10);  // EFI application
    EXPECT_NE(At<uint32_t>(image, optional + 16), 0u);  // entry point
    ASSERT_GT(At<uint32_t>(image, optional + 108), 5u);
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

namespace {

// What the firmware's loader and its memory protection rely on: 4 KiB
// sections it can map with their own attributes, data that need not be
// executable, and the version the image was built as.
TEST_F(EfiImage, KeepsNxCompatibility4KiBSectionsAndTheProjectVersion) {
    EXPECT_NE(At<uint16_t>(image, optional + 70) & 0x0100, 0)
        << "IMAGE_DLLCHARACTERISTICS_NX_COMPAT";
    EXPECT_EQ(At<uint32_t>(image, optional + 32), 4096u) << "section alignment";
    EXPECT_EQ(At<uint16_t>(image, optional + 44), KIV_VERSION_MAJOR);
    EXPECT_EQ(At<uint16_t>(image, optional + 46), KIV_VERSION_MINOR);
}

// A debugger finds the image's symbols by its CodeView record: the name of
// the PDB, with no directory of the build machine in it, and the PDB's GUID;
// the PDB beside the image is that one.
TEST_F(EfiImage, NamesThePdbShippedBesideIt) {
    ASSERT_GT(DataDirectorySize(6), 0u) << "debug directory";
    const size_t directory = FileOffset(DataDirectoryRva(6));
    ASSERT_NE(directory, 0u);
    std::string name;
    std::vector<uint8_t> guid;
    for (uint32_t at = 0; at + 28 <= DataDirectorySize(6); at += 28) {
        if (At<uint32_t>(image, directory + at + 12) != 2) continue;  // IMAGE_DEBUG_TYPE_CODEVIEW
        const size_t record = At<uint32_t>(image, directory + at + 24);
        ASSERT_EQ(At<uint32_t>(image, record), 0x53445352u);  // "RSDS"
        guid.assign(image.begin() + record + 4, image.begin() + record + 20);
        for (size_t i = record + 24; i < image.size() && image[i] != 0; ++i)
            name += static_cast<char>(image[i]);
    }
    EXPECT_EQ(name, "kiv.pdb");
    ASSERT_EQ(guid.size(), 16u) << "no CodeView record";
    std::ifstream in(std::string(KIV_EFI_BUILD_DIR) + "/kiv.pdb", std::ios::binary);
    ASSERT_TRUE(in) << "no kiv.pdb beside kiv.efi";
    const std::vector<uint8_t> pdb{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(std::memcmp(pdb.data(), "Microsoft C/C++ MSF 7.00\r\n", 26), 0);
    EXPECT_NE(std::search(pdb.begin(), pdb.end(), guid.begin(), guid.end()), pdb.end())
        << "kiv.pdb is not the PDB kiv.efi names";
}

}  // namespace
