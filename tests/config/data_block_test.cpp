#include "config/data_block_build.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "firmware/hob_list.h"
#include "kiv/guids.h"
#include "lib/tokens.h"
#include "support/boot_fixture.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;

// The record's layout as published for other drivers: offset, width, field,
// default bytes and what fills the field during the build.
constexpr const char* kLayout = R"(
0 | 4 | PciExpressBaseAddr | 0xF8000000 | constant 0xF8000000
4 | 4 | PeripheralEnableMask | 0 | token 323 (Get32)
8 | 4 | PeripheralAuxMask | 0 | image
12-25 | 14 | reserved | all 0 | image
26 | 2 | PeripheralSlotMap | 0xE400 | tokens 224 to 227, computed
28-41 | 14 | reserved | 9x00 0B 20 0B 00 0E | image
42 | 4 | FixedMmioBase | 0xFEC000F0 | constant 0xFEB00000
46-60 | 15 | reserved | 00 04 04 04 08 04 10 04 20 04 B0 00 00 FE 01 | image
61 | 1 | MiscE08Bit0 | 1 | token 270 (GetBool)
62 | 4 | AcpiReg35BSelect | 3 | token 223 (Get8)
66 | 1 | LateResetType | 0 | token 318 (Get8)
67 | 1 | AcpiReg37AEnable | 0 | image
68 | 8 | AcpiPlatformRegTable | 0 | token 319 (GetPtr)
76-77 | 2 | reserved | 01 00 | image
78 | 1 | PlatformToken322 | 0 | token 322 (GetBool)
79 | 4 | AcpiMmioBaseAddr | 0xFED80000 | image
83 | 1 | reserved | all 0 | image
84 | 1 | MiscE2EBit0 | 1 | token 303 (Get8)
85 | 1 | MiscE2EBit1 | 1 | token 304 (Get8)
86-90 | 5 | reserved | 03 03 03 03 01 | image
91 | 1 | Bridge54Enable | 1 | token 305 (Get8)
92-99 | 8 | reserved | all 0 | image
100 | 1 | MiscE40Bit1 | 0 | image
101 | 1 | Bridge10050Bit2 | 0 | token 315 (GetBool)
102 | 1 | Bridge54Bit2Select | 1 | image
103 | 1 | Bridge58Enable | 1 | image
104 | 1 | reserved | all 0 | image
105 | 1 | Bridge208Bits7And9 | 1 | token 309 (GetBool)
106 | 1 | Bridge208Bits4To22 | 1 | token 310 (GetBool)
107 | 1 | Bridge180Bit0 | 0 | token 311 (GetBool)
108 | 1 | Bridge184Bit2 | 0 | token 312 (GetBool)
109 | 1 | Bridge180Field8 | 0 | token 313 (Get8)
110 | 1 | Bridge180Bit5 | 0 | token 314 (GetBool)
111-112 | 2 | reserved | 03 03 | image
113 | 1 | Bridge22CBit11 | 0 | token 353 (GetBool)
114 | 1 | Bridge22CBit14 | 0 | token 354 (GetBool)
115-155 | 41 | reserved | 20x00 04 20x00 | image
156 | 1 | AcpiReg1000Bits0And2 | 0 | token 327 (GetBool)
157-170 | 14 | reserved | 5x00 28 00 01 01 01 01 01 01 01 | image
171 | 1 | ResetDataByte32 | 0 | HOB byte 32
172 | 1 | ResetDataByte33 | 0 | HOB byte 33
173-185 | 13 | reserved | all 0 | image
186 | 4 | Smn10143SubsystemId | 0 | token 141 (Get32)
190-220 | 31 | reserved | 5x00 21 21 21 21 22 22 22 22 21 21 21 21 21 21 24 24 21 21 00 00 00 01 4x00 | image
221 | 1 | Sata440CBit18 | 0 | token 332 (GetBool)
222 | 4 | PlatformToken140 | 0 | token 140 (Get32)
226 | 4 | SataRaidSubsystemId | 0 | token 138 (Get32)
230 | 4 | PlatformToken139 | 0 | token 139 (Get32)
234 | 4 | SataAhciSubsystemId | 0 | token 137 (Get32)
238 | 1 | ResetDataByte45 | 0 | HOB byte 45
239 | 1 | SataEnable | 1 | HOB byte 29
240 | 1 | ResetDataByte39 | 0 | HOB byte 39
241 | 1 | Sata0000Bit2 | 1 | HOB byte 43
242 | 1 | reserved | all 0 | image
243 | 1 | ResetDataByte44 | 1 | HOB byte 44
244 | 4 | SataClass | 2 | token 215 (Get8)
248-253 | 6 | reserved | all 0 | image
254 | 1 | SataKeepPortMask | 0 | image
255 | 8 | SataKeepPort | 0 | tokens 299, 300, 339 to 344 (Get8)
263 | 1 | SataPortDisableMask | 0 | image
264 | 8 | SataPortDisable | 0 | tokens 301, 302, 370 to 375 (Get8)
272 | 2 | SataPortSpeedMap | 0 | image
274 | 8 | SataPortSpeed | 0 | tokens 297, 298, 333 to 338 (Get8)
282 | 1 | SataFCBit11 | 1 | token 282 (Get8)
283 | 1 | SataFCBit12Keep | 1 | token 283 (Get8)
284 | 1 | SataDisableEmptyPorts | 1 | token 284 (Get8)
285 | 1 | SataFCBit1 | 1 | token 285 (Get8)
286 | 1 | SataBiosOsHandoff | 0 | image
287 | 1 | SataFCBit10 | 1 | token 287 (Get8)
288 | 1 | SataFCBit19 | 0 | token 288 (Get8)
289 | 1 | SataFCBit26 | 1 | token 286 (Get8)
290-291 | 2 | reserved | all 0 | image
292 | 1 | ResetDataByte46 | 0 | HOB byte 46
293 | 1 | reserved | all 0 | image
294 | 1 | Sata0000Bit3 | 0 | token 290 (Get8)
295 | 1 | Sata0000Bit1 | 0 | token 292 (Get8)
296 | 1 | SataFCBit27 | 0 | token 291 (Get8)
297 | 1 | SataEnclosureMessage | 0 | token 742 (Get8)
298 | 1 | reserved | all 0 | image
299 | 1 | PlatformToken293 | 0 | token 293 (Get8)
300 | 1 | reserved | all 0 | image
301 | 1 | SataPortExtraMask | 0 | image
302 | 8 | SataPortExtra | 0 | image
310 | 1 | Sata0000Bit24 | 0 | image
311-312 | 2 | reserved | all 0 | image
313 | 1 | SataSlotBits456 | 0 | token 216 (GetBool)
314 | 1 | Sata1800Bit13 | 1 | token 217 (GetBool)
315 | 1 | SataPin0Enable | 0 | token 218 (GetBool)
316 | 1 | SataPin1Enable | 0 | token 219 (GetBool)
317-320 | 4 | reserved | all 0 | image
321 | 1 | SataPin0Port | 0 | token 330 (Get8)
322 | 1 | SataPin1Port | 0 | token 331 (Get8)
323 | 4 | PciDev14SubsystemId | 0 | token 136 (Get32)
327-366 | 40 | reserved | 01 5x00 01 33x00 | image
367 | 1 | LpcReg78Bit1 | 0 | image
368 | 4 | LpcSubsystemId | 0 | token 142 (Get32)
372-375 | 4 | reserved | all 0 | image
376 | 1 | ResetDataByte47 | 0 | HOB byte 47
377 | 1 | SpiFastReadSpeed | 0 | HOB byte 34
378 | 1 | ResetDataByte35 | 0 | HOB byte 35
379 | 1 | SpiReadMode | 0 | HOB byte 36
380 | 1 | ResetDataByte37 | 0 | HOB byte 37
381 | 1 | ResetDataByte38 | 0 | HOB byte 38
382-384 | 3 | reserved | 01 01 00 | image
385 | 4 | SpiFlashJedecId | 0 | image
389 | 4 | SpiFlashSize | 0 | image
393 | 4 | SpiFlashSectorSize | 0 | image
397 | 2 | SpiFlashNormalReadRate | 0 | image
399 | 2 | SpiFlashFastReadRate | 0 | image
401 | 2 | SpiFlashDualReadRate | 0 | image
403 | 2 | SpiFlashQuadReadRate | 0 | image
405 | 1 | SpiFlashEnableReadOpcode | 0 | image
406 | 1 | SpiFlashStatusWriteOpcode | 0 | image
407 | 1 | SpiFlashStatusByteCount | 0 | image
408 | 2 | SpiFlashEnableMask | 0 | image
410-434 | 25 | reserved | 5x00 0F 8x00 10 D6 FE 8x00 | image
435 | 4 | SdMode | 0 | image
439-440 | 2 | reserved | all 0 | image
441 | 4 | SdSubsystemId | 0 | token 143 (Get32)
445-452 | 8 | reserved | 04 5x00 01 03 | image
453 | 1 | SdSlotType | 0 | image
454 | 1 | SdD0Bit17 | 0 | image
455 | 1 | SdDmaLimit | 0 | image
456-710 | 255 | reserved | 254x00 23 | image
711 | 1 | HpetEnable | 1 | token 316 (GetBool)
712 | 1 | HpetBit29Clear | 1 | token 317 (GetBool)
713 | 4 | HpetBaseAddress | 0xFED00000 | constant 0xFED00000
717 | 1 | AcpiReg3A0Bit0 | 0 | image
718 | 1 | AcpiReg3A0Bit1 | 0 | token 345 (Get8)
719 | 1 | AcpiReg3A0Bit10 | 0 | token 346 (Get8)
720 | 1 | AcpiReg3A0Bit13 | 0 | image
721 | 1 | AcpiReg3A0Bit15 | 0 | image
722 | 1 | AcpiReg3A0Bit23 | 0 | image
723 | 1 | AcpiReg3A0Bits2346 | 0 | image
724-919 | 196 | reserved | all 0 | image
920 | 1 | AcpiReg377Bit0 | 0 | token 320 (GetBool)
921 | 1 | HpetKeepTable | 0 | image
922-923 | 2 | reserved | all 0 | image
924 | 1 | ResetDataByte40 | 0 | HOB byte 40
925-936 | 12 | reserved | 00 00 E8 03 00 00 FF 7F 4x00 | image
937 | 1 | AcpiReg3EDBit1 | 0 | token 321 (GetBool)
938-957 | 20 | reserved | all 0 | image
958 | 1 | EspiProfile | 1 | token 228 (Get8)
959 | 1 | EspiPeripheral18Enable | 0 | token 229 (GetBool)
960 | 1 | EspiTakeLpcPins | 0 | token 231 (GetBool)
961 | 1 | EspiKeepA4Bit19 | 0 | token 744 (GetBool)
962 | 1 | EspiKeepA4Bit20 | 0 | token 745 (GetBool)
963 | 1 | EspiKeepA4Bit22 | 0 | token 746 (GetBool)
964 | 1 | EspiKeepA4Bit28 | 0 | token 747 (GetBool)
965 | 1 | EspiAuxMaskBit28 | 0 | token 230 (GetBool)
966 | 112 | XgbePortSettings | all 0 | tokens 358 to 361 (GetBool), then 362 to 365 (GetPtr, 28 bytes each) for true flags
1078 | 32 | XgbePortMac | all 0 | tokens 366 to 369 (Get64)
1110 | 1 | XgbePinSelect0 | 0 | token 355 (GetBool)
1111 | 1 | XgbePinSelect1 | 0 | token 356 (GetBool)
1112 | 1 | XgbePinSelect2 | 0 | token 357 (GetBool)
1113 | 4 | XgbeNextPortNumber | 0 | image
1117 | 252 | ResetDataCopy | 01 01 00 01 01 01 5x00 01 01 01 01 00 00 00 01 01 01 01 01 01 01 01 01 01 FF FF FF FF FF FF FF FF FF FF FF FF FF 8x00 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 0F 0F 01 01 04 03 03 00 01 04 01 0F 0F 01 01 04 04 03 00 01 04 01 0F 01 04 0F 01 08 0F 01 04 0F 01 08 0F 01 04 0F 01 08 05 05 07 07 05 05 05 05 05 05 00 04 08 00 01 01 00 02 03 00 04 08 00 01 01 00 02 03 00 04 08 00 01 01 00 02 03 00 04 08 00 01 01 00 02 03 00 04 08 00 01 01 00 02 03 00 04 08 00 01 01 00 02 03 00 04 08 00 01 01 00 02 03 00 04 08 00 01 01 00 02 03 01 01 01 01 01 01 01 01 8x00 21 1B 42 11 21 1B 62 10 21 1B 01 02 21 1B 06 33 21 1B 06 33 21 1B 06 33 21 1B 06 33 21 1B 06 33 | HOB bytes 145 to 396
1369 | 8 | ResetDataPointer | 0 | address of HOB byte 20
)";

// One parsed table row. The bytes in defaults stand in memory order, and filled is the last
// column, whose opening word tells the all-zero test which source wins for the field.
struct LayoutRow {
    size_t offset;
    size_t width;
    std::string field;
    std::vector<uint8_t> defaults;
    std::string filled;
};

// Turns the default column into bytes. "all 0" gives width zeros, a lone number is spread over the
// width, and other text is a list of hex bytes in which "9x00 0B" means nine zeros and then 0x0B.
// A list is not checked against width here; the layout test compares the sizes.
std::vector<uint8_t> ParseDefault(size_t width, const std::string& text) {
    if (text == "all 0") return std::vector<uint8_t>(width, 0);
    std::vector<uint8_t> out;
    std::istringstream words(text);
    std::string word;
    std::vector<std::string> all;
    while (words >> word)
        all.push_back(word);
    // A single number is a value of the field's width (decimal or 0x hex).
    if (all.size() == 1 && width <= 8 && all[0].find("x00") == std::string::npos) {
        // Base 0 lets the prefix decide, so "0xE400" is hex and "10" is ten. The test for "x00"
        // above keeps a lone run such as "4x00" out of this branch, where it would be read as the
        // number 4.
        const uint64_t v = std::stoull(all[0], nullptr, 0);
        // Low byte first, as the record lies in memory: 0xE400 with width 2 becomes 00 E4.
        for (size_t i = 0; i < width; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return out;
    }
    // Otherwise bytes in hex, with "Nx00" for N zero bytes.
    for (const std::string& w : all) {
        const size_t x = w.find("x00");
        if (x != std::string::npos && x > 0) {
            // The digits before the x are a decimal count, so "254x00" appends 254 zero bytes.
            out.insert(out.end(), std::stoul(w.substr(0, x)), 0);
        } else {
            out.push_back(static_cast<uint8_t>(std::stoul(w, nullptr, 16)));
        }
    }
    return out;
}

// Splits the table into rows at line ends and into cells at the bars. Each row must have five
// cells, since they are indexed without a check, and a malformed number throws from the
// conversion.
std::vector<LayoutRow> Layout() {
    std::vector<LayoutRow> rows;
    std::istringstream lines(kLayout);
    std::string line;
    while (std::getline(lines, line)) {
        // The raw string starts with a line break, so its first line is empty.
        if (line.empty()) continue;
        std::vector<std::string> cells;
        std::istringstream parts(line);
        std::string cell;
        while (std::getline(parts, cell, '|')) {
            // Trims the spaces around the bars. A cell of nothing but spaces has no first
            // character to find and becomes an empty string, which avoids calling substr with
            // npos.
            const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
            cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
        }
        LayoutRow row;
        // Conversion stops at the first character that is not a digit, so a reserved range such as
        // "12-25" yields its start, 12. Its length comes from the width cell.
        row.offset = std::stoul(cells[0]);
        row.width = std::stoul(cells[1]);
        row.field = cells[2];
        row.defaults = ParseDefault(row.width, cells[3]);
        row.filled = cells[4];
        rows.push_back(row);
    }
    return rows;
}

// Views the record as raw bytes, so that the table's offsets can be used as indexes. The pointer
// is valid only as long as the block is.
const uint8_t* Bytes(const kiv::KivDataBlock& block) {
    return reinterpret_cast<const uint8_t*>(&block);
}

// The running offset must equal each row's own offset, which rules out gaps and overlaps between
// rows. The two ASSERT checks stop the test before the byte loop could index past a row's
// defaults. After the last row, 1369 + 8 = 1377 must also be the size of the structure, so padding
// or a field absent from the table is noticed.
TEST(DataBlockLayout, DefaultImageIsTheLayoutTableByteForByte) {
    const auto rows = Layout();
    size_t at = 0;
    const uint8_t* image = Bytes(kiv::kKivDataBlockDefault);
    for (const LayoutRow& row : rows) {
        SCOPED_TRACE(row.field + " at " + std::to_string(row.offset));
        ASSERT_EQ(row.offset, at);
        ASSERT_EQ(row.defaults.size(), row.width);
        for (size_t i = 0; i < row.width; ++i)
            EXPECT_EQ(image[at + i], row.defaults[i]) << i;
        at += row.width;
    }
    EXPECT_EQ(at, 1377u);
    EXPECT_EQ(sizeof(kiv::KivDataBlock), 1377u);
}

// Fixture for the builder: a test sets up its sources, calls Build() and then reads the block by
// field name or by table offset.
class BuildTest : public BootTest {
  protected:
    BuildTest() {
        AttachDriverGlobals();
        // A byte that the build never writes stays 0x5A, which cannot be mistaken for a zero or
        // for an image default such as 1.
        std::memset(&block, 0x5A, sizeof block);
    }
    // A reset-data HOB whose byte n (counted from the HOB's first byte) is
    // given by the function, for n from 24 to 396.
    void ResetDataHob(const std::function<uint8_t(size_t)>& byte, size_t end = 397) {
        std::vector<uint8_t> data;
        // A GUID HOB starts with an 8-byte header and a 16-byte GUID, so its data begins at byte
        // 24 and HOB byte n is data[n - 24]. The end is exclusive: the default 397 gives 373 data
        // bytes, the last of them byte 396.
        for (size_t n = 24; n < end; ++n)
            data.push_back(byte(n));
        // Moves from the start of the installed list to this HOB, so that hob + n is the address
        // of HOB byte n in the tests.
        hob = sim::HobListBuilder()
                  .AddGuidHob(efi::kKivResetDataHobGuid, data)
                  .Install(sim.firmware) +
              56;  // after the PHIT HOB
    }
    // The builder runs as a later stage on the fixture's platform and must hand back the pointer
    // it was given. Tokens, HOB or hook set after this call have no effect on the block.
    void Build() {
        Later([&] { EXPECT_EQ(kiv::KivDataBlockBuild(&block), &block); });
    }
    uint8_t At(size_t offset) const { return Bytes(block)[offset]; }
    uint32_t At32(size_t offset) const {
        uint32_t v;
        // Copied and not read through a uint32_t pointer, because fields of the packed record need
        // not be aligned; offset 1102, used below, is not a multiple of 4.
        std::memcpy(&v, Bytes(block) + offset, 4);
        return v;
    }
    void SetToken(uint64_t token, uint64_t value, sim::TokenType type = sim::TokenType::U8) {
        sim.pcd.Set(token, type, value);
    }

    kiv::KivDataBlock block;
    // Null until ResetDataHob() has installed a HOB.
    uint8_t* hob = nullptr;
};

// No token is set here, and the expectation counts on such tokens reading as 0. Fields fed by the
// HOB or by tokens must then be 0 even where the image holds something else: SataEnable, 1 in the
// image, ends as 0. The computed slot map also falls under "token", as an enable mask of 0 selects
// no source. Rows marked "image" keep their defaults.
TEST_F(BuildTest, AllZeroSourcesLeaveOnlyConstantsAndImageBytes) {
    ResetDataHob([](size_t) { return 0; });
    Build();
    for (const LayoutRow& row : Layout()) {
        SCOPED_TRACE(row.field);
        std::vector<uint8_t> expected = row.defaults;
        // rfind with position 0 is a prefix test, so "HOB byte 29" and "HOB bytes 145 to 396" both
        // match, as do "token" and "tokens".
        if (row.filled.rfind("HOB", 0) == 0 || row.filled.rfind("token", 0) == 0) {
            expected.assign(row.width, 0);
        } else if (row.filled.rfind("constant ", 0) == 0) {
            // Skips the nine characters of "constant ". The stored constant can differ from the
            // image: FixedMmioBase is 0xFEC000F0 there but must end as 0xFEB00000, bytes 00 00 B0
            // FE.
            const uint32_t v = std::stoul(row.filled.substr(9), nullptr, 16);
            for (size_t i = 0; i < 4; ++i)
                expected[i] = static_cast<uint8_t>(v >> (8 * i));
        } else if (row.field == "ResetDataPointer") {
            const uint64_t v = reinterpret_cast<uint64_t>(hob + 20);
            for (size_t i = 0; i < 8; ++i)
                expected[i] = static_cast<uint8_t>(v >> (8 * i));
        }
        EXPECT_EQ(
            std::vector<uint8_t>(Bytes(block) + row.offset, Bytes(block) + row.offset + row.width),
            expected);
    }
}

TEST_F(BuildTest, ResetDataHobBytesAndCopyLandAtTheirOffsets) {
    // Because 7 is odd, this pattern gives different values for any two positions less than 256
    // apart, so a byte taken from a neighbouring offset shows. HOB byte 29, for example, is 29 * 7
    // + 1 = 204.
    ResetDataHob([](size_t n) { return static_cast<uint8_t>(n * 7 + 1); });
    Build();
    // Pairs of HOB byte and block offset. The offsets do not follow the order of the HOB, so each
    // pair has to be checked by itself.
    const std::pair<size_t, size_t> singles[] = {
        {29, 239}, {32, 171}, {33, 172}, {34, 377}, {35, 378}, {36, 379}, {37, 380}, {38, 381},
        {39, 240}, {40, 924}, {43, 241}, {44, 243}, {45, 238}, {46, 292}, {47, 376}};
    for (auto [n, offset] : singles)
        EXPECT_EQ(At(offset), uint8_t(n * 7 + 1)) << n;
    // The copy starts at HOB byte 145 and ends with i = 251 at byte 396, the last byte of the HOB.
    for (size_t i = 0; i < 252; ++i)
        EXPECT_EQ(block.ResetDataCopy[i], uint8_t((145 + i) * 7 + 1));
    // The pointer leads into the HOB itself, not to the copy in the block, and to four bytes
    // before the HOB's data.
    EXPECT_EQ(block.ResetDataPointer, reinterpret_cast<uint64_t>(hob + 20));
    // Token 740 receives the 64-bit word at offset 1158, HOB bytes 186 to 193.
    uint64_t word = 0;
    // Offset 1158 lies 41 bytes into ResetDataCopy, which starts at 1117, hence HOB byte 145 + 41
    // = 186. The low byte of the word must be 186 * 7 + 1 = 1303, cut to 0x17.
    std::memcpy(&word, Bytes(block) + 1158, 8);
    ASSERT_EQ(sim.pcd.Writes().size(), 1u);
    EXPECT_EQ(sim.pcd.Writes()[0], std::make_pair(uint64_t{740}, word));
    EXPECT_EQ(word & 0xFF, uint8_t(186 * 7 + 1));
}

// The block held 0x5A before the build, so the pointer of 0 and the SataEnable of 1 show that the
// default image was copied in first.
TEST_F(BuildTest, WithoutTheHobItsFieldsKeepTheImageAndToken740IsNotWritten) {
    Build();
    EXPECT_EQ(block.ResetDataPointer, 0u);
    EXPECT_EQ(block.SataEnable, 1);
    EXPECT_EQ(0, std::memcmp(block.ResetDataCopy, kiv::kKivDataBlockDefault.ResetDataCopy, 252));
    EXPECT_TRUE(sim.pcd.Writes().empty());
}

TEST_F(BuildTest, AShortHobIsReadOnlyAsFarAsItsLength) {
    // The length falls between two mapped bytes, 39 and 40, so both sides of the limit are
    // checked. Bytes 145 to 396 lie wholly beyond it, which leaves the whole copy area with its
    // image.
    ResetDataHob([](size_t) { return 0x77; }, 40);  // HOB bytes 24 to 39: length 40
    Build();
    EXPECT_EQ(block.SataEnable, 0x77);       // byte 29
    EXPECT_EQ(block.ResetDataByte39, 0x77);  // byte 39
    EXPECT_EQ(block.ResetDataByte40, 0);     // byte 40 is past the end: image
    EXPECT_EQ(block.Sata0000Bit2, 1);        // byte 43: image
    EXPECT_EQ(0, std::memcmp(block.ResetDataCopy, kiv::kKivDataBlockDefault.ResetDataCopy, 252));
}

// A HOB of 200 bytes ends inside the 252-byte copy (HOB bytes 145 to 396):
// its bytes 145 to 199 are copied, and the copy's last 197 bytes keep the
// image, though the next HOB's bytes lie right behind it.
TEST_F(BuildTest, TheResetDataCopyStopsAtTheEndOfAShortHob) {
    std::vector<uint8_t> data;
    for (size_t n = 24; n < 200; ++n)
        data.push_back(static_cast<uint8_t>(n * 7 + 1));
    hob = sim::HobListBuilder()
              .AddGuidHob(efi::kKivResetDataHobGuid, data)
              .AddGuidHob(efi::kKivMmioBaseHobGuid, std::vector<uint8_t>(256, 0xEE))
              .Install(sim.firmware) +
          56;
    ASSERT_EQ(hob[2] | hob[3] << 8, 200);  // the HOB's length field
    Build();
    for (size_t i = 0; i < 55; ++i)
        EXPECT_EQ(block.ResetDataCopy[i], uint8_t((145 + i) * 7 + 1)) << i;
    for (size_t i = 55; i < 252; ++i)
        EXPECT_EQ(block.ResetDataCopy[i], kiv::kKivDataBlockDefault.ResetDataCopy[i]) << i;
    EXPECT_EQ(block.ResetDataByte47, uint8_t(47 * 7 + 1));
}

TEST_F(BuildTest, HookRunsOnceAfterTheHobAndBeforeAnyToken) {
    ResetDataHob([](size_t) { return 0x33; });
    sim::PlatformHook hook(sim.firmware);
    // Starts at a value other than the expected 0, so a hook that never runs cannot satisfy the
    // check.
    size_t reads_at_hook = 99;
    uint8_t sata_enable_at_hook = 0;
    // The action runs inside Build() and writes to locals of this test by reference. It sees the
    // block half built: HOB values are in, tokens are not. Its change to Reserved12 survives
    // because no token fills that range, and the error it returns must not stop the build.
    hook.SetAction([&](const sim::PlatformHook::Call& call) {
        reads_at_hook = sim.pcd.Reads().size();
        auto* b = static_cast<kiv::KivDataBlock*>(call.data);
        sata_enable_at_hook = b->SataEnable;
        b->Reserved12[0] = 0xC3;   // the hook may change any byte
        return efi::kDeviceError;  // and its status is not examined
    });
    hook.Install();
    Build();
    ASSERT_EQ(hook.Calls().size(), 1u);
    const auto& call = hook.Calls()[0];
    EXPECT_EQ(call.boot_services, sim.firmware.BootServices());
    EXPECT_EQ(call.argument, 0u);
    EXPECT_EQ(call.data, &block);
    EXPECT_EQ(call.hook_id, 0xD0000002u);
    EXPECT_EQ(reads_at_hook, 0u);
    EXPECT_EQ(sata_enable_at_hook, 0x33);
    EXPECT_EQ(block.Reserved12[0], 0xC3);
    // Tokens are read after the hook, so the count of 0 taken inside it is a matter of order and
    // not of a build that reads no tokens.
    EXPECT_FALSE(sim.pcd.Reads().empty());
}

TEST_F(BuildTest, TokensAreReadInTheTablesOrder) {
    // These four bits enable the sources of the slot map. Without them tokens 224 to 227 would not
    // be read and the expected list would not hold. Token 323 comes before them because its value
    // selects them.
    SetToken(323, (1u << 11) | (1u << 12) | (1u << 16) | (1u << 26), sim::TokenType::U32);
    // True flags make the builder ask for the settings buffers as well, tokens 362 to 365.
    for (uint64_t t : {358, 359, 360, 361})
        SetToken(t, 1, sim::TokenType::Bool);
    Build();
    std::vector<uint64_t> expected;
    for (uint64_t t :
         {305, 303, 304, 309, 310, 311, 312, 313, 314, 353, 354, 315, 215, 282, 283, 285, 286,
          284, 287, 288, 292, 297, 298, 333, 334, 335, 336, 337, 338, 299, 300, 339, 340, 341,
          342, 343, 344, 301, 302, 370, 371, 372, 373, 374, 375, 290, 291, 332, 216, 217, 218,
          219, 330, 331, 293, 742, 316, 317, 270, 321, 223, 318, 322, 319, 327, 345, 346, 320,
          228, 229, 231, 744, 745, 746, 747, 230, 355, 356, 357, 358, 366, 359, 367, 360, 368,
          361, 369, 323, 224, 225, 226, 227, 136, 137, 140, 139, 138, 142, 143, 141}) {
        expected.push_back(t);
        // The buffer request follows its flag directly, before the MAC token of the same port: the
        // reads run 358, 362, 366, then 359, 363, 367. As whole lists are compared, an extra or
        // repeated read fails too.
        if (t >= 358 && t <= 361) expected.push_back(t + 4);  // GetPtr of the settings buffer
    }
    EXPECT_EQ(sim.pcd.Reads(), expected);
}

// Entry i takes its flag from token 358 + i and its 28-byte buffer from token 362 + i. The hook
// first fills all four entries (4 * 28 = 112 bytes) with 0xEE, and since it runs before the tokens
// are read, each 0xEE left at the end is a byte the token step did not touch.
TEST_F(BuildTest, EthernetSettingsFlagAndBuffer) {
    sim::PlatformHook hook(sim.firmware, [](const sim::PlatformHook::Call& call) {
        std::memset(static_cast<uint8_t*>(call.data) + 966, 0xEE, 112);
        return efi::kSuccess;
    });
    hook.Install();
    SetToken(358, 1, sim::TokenType::Bool);
    std::vector<uint8_t> settings(28);
    // The buffer begins with 0 while the flag is true, so a flag byte of 0 in entry 0 can only
    // come from the copied buffer.
    for (size_t i = 0; i < 28; ++i)
        settings[i] = static_cast<uint8_t>(i);  // first byte 0
    sim.pcd.SetBuffer(362, settings);
    SetToken(360, 1, sim::TokenType::Bool);  // true, but token 364 has no buffer
    Build();
    // Entry 0: the copied record overwrites the flag byte too.
    EXPECT_EQ(0, std::memcmp(block.XgbePortSettings[0], settings.data(), 28));
    // Entry 1: flag false; the rest keeps what the hook left.
    EXPECT_EQ(block.XgbePortSettings[1][0], 0);
    for (size_t i = 1; i < 28; ++i)
        EXPECT_EQ(block.XgbePortSettings[1][i], 0xEE) << i;
    // Entry 2: no buffer: as after its flag byte.
    EXPECT_EQ(block.XgbePortSettings[2][0], 1);
    for (size_t i = 1; i < 28; ++i)
        EXPECT_EQ(block.XgbePortSettings[2][i], 0xEE) << i;
}

// Token 366 + i fills the eight bytes at 1078 + 8 * i, so token 369 lands at 1102. Its low half is
// at 1102 and its high half at 1106.
TEST_F(BuildTest, MacAddressHalvesLandLittleEndian) {
    SetToken(366, 0x1122334455667788, sim::TokenType::U64);
    SetToken(369, 0xA0B0C0D0E0F00102, sim::TokenType::U64);
    Build();
    EXPECT_EQ(std::vector<uint8_t>(Bytes(block) + 1078, Bytes(block) + 1086),
              (std::vector<uint8_t>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(At32(1102), 0xE0F00102u);
    EXPECT_EQ(At32(1106), 0xA0B0C0D0u);
}

TEST_F(BuildTest, EightBitTokensInThirtyTwoBitFieldsAreZeroExtended) {
    // Sets all bits of both fields before the tokens are read. If only one byte were stored, the
    // upper three would stay 0xFF and AcpiReg35BSelect would read 0xFFFFFF03 instead of 3.
    sim::PlatformHook hook(sim.firmware, [](const sim::PlatformHook::Call& call) {
        auto* b = static_cast<kiv::KivDataBlock*>(call.data);
        b->SataClass = 0xFFFFFFFF;
        b->AcpiReg35BSelect = 0xFFFFFFFF;
        return efi::kSuccess;
    });
    hook.Install();
    SetToken(215, 0x1FF, sim::TokenType::U32);  // Get8 takes the low byte only
    SetToken(223, 3);
    Build();
    EXPECT_EQ(block.SataClass, 0xFFu);
    EXPECT_EQ(block.AcpiReg35BSelect, 3u);
}

TEST_F(BuildTest, SlotMapFromTheEnabledSources) {
    // In the expected maps, a value v from source i sets bit v - 1 and places i in the two bits
    // starting at 8 + 2 * (v - 1), cut to 16 bits. Source 1 with v = 2 gives 0x0002 + 0x0400 =
    // 0x0402. With v = 20 the second shift is 46, which counts as 14 and gives 0x4000. The 9s in
    // the first case belong to disabled sources and must leave no trace.
    struct Case {
        uint32_t mask;
        uint8_t v[4];
        uint16_t map;
    } cases[] = {
        {1u << 12, {9, 2, 9, 9}, 0x0402},
        {0, {1, 2, 3, 4}, 0x0000},
        {(1u << 11) | (1u << 12) | (1u << 16) | (1u << 26), {1, 2, 3, 4}, 0xE40F},
        {1u << 26, {0, 0, 0, 5}, 0x0010},   // source 3 in bits 17..16 is lost
        {1u << 12, {0, 20, 0, 0}, 0x4000},  // shift counts modulo 32; bit 19 is lost
        {1u << 16, {0, 0, 0, 0}, 0x0000},   // an enabled source reading 0 adds nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mask << " " << int(c.v[1]));
        // Each case has its own platform, so the list of reads checked below holds only the reads
        // of this case.
        sim::SimPlatform fresh;
        fresh.pcd.Set(323, sim::TokenType::U32, c.mask);
        for (int i = 0; i < 4; ++i)
            fresh.pcd.Set(224 + i, sim::TokenType::U8, c.v[i]);
        kiv::KivDataBlock b;
        sim::BootResult r;
        sim::RunStage(fresh, r, "build", [&] {
            // The driver's globals outlive a case while its platform is destroyed at the end of
            // the loop body. They are cleared and pointed at the new platform before the builder
            // uses them.
            sim::ResetDriverGlobals();
            kiv::FirmwareGlobalsSet(fresh.image_handle, fresh.firmware.SystemTable());
            kiv::KivDataBlockBuild(&b);
        });
        EXPECT_EQ(b.PeripheralSlotMap, c.map);
        EXPECT_EQ(b.PeripheralEnableMask, c.mask);
        const uint32_t bits[] = {11, 12, 16, 26};
        // Source i is token 224 + i, and bits[i] is its enable bit in the mask. A disabled source
        // must not be read at all, rather than read and ignored.
        for (int i = 0; i < 4; ++i) {
            const bool read =
                std::count(fresh.pcd.Reads().begin(), fresh.pcd.Reads().end(), 224u + i) != 0;
            EXPECT_EQ(read, ((c.mask >> bits[i]) & 1) != 0) << 224 + i;
        }
    }
}

TEST_F(BuildTest, WithoutThePcdProtocolTokenFieldsKeepTheirValuesAndConstantsAreStored) {
    sim.pcd.Uninstall();
    // The hook leaves values that neither the image nor a token would give. The token fields must
    // keep them, and the slot map must not be recomputed as 0, while the zeroed PciExpressBaseAddr
    // must be overwritten, since constants are stored without the protocol.
    sim::PlatformHook hook(sim.firmware, [](const sim::PlatformHook::Call& call) {
        auto* b = static_cast<kiv::KivDataBlock*>(call.data);
        b->PeripheralSlotMap = 0x1234;
        b->HpetEnable = 0x42;
        b->PciExpressBaseAddr = 0;
        return efi::kSuccess;
    });
    hook.Install();
    ResetDataHob([](size_t) { return 1; });
    Build();
    EXPECT_EQ(block.PeripheralSlotMap, 0x1234);
    EXPECT_EQ(block.HpetEnable, 0x42);
    EXPECT_EQ(block.SataClass, 2u);
    EXPECT_EQ(block.PciExpressBaseAddr, 0xF8000000u);
    EXPECT_EQ(block.FixedMmioBase, 0xFEB00000u);
    EXPECT_EQ(block.HpetBaseAddress, 0xFED00000u);
    EXPECT_TRUE(sim.pcd.Reads().empty());
}

// Two lookups and two setters run in one stage, and the recorded service calls may hold only a
// single LocateProtocol. The pointer is therefore kept after the first use, and the setters, which
// return the value they were given, share it.
TEST_F(BuildTest, PcdProtocolIsLocatedOnceAndTokenSettersWriteThroughIt) {
    size_t locates = 0;
    Later([&] {
        EXPECT_EQ(kiv::PcdProtocolGet(), sim.pcd.Protocol());
        EXPECT_EQ(kiv::PcdProtocolGet(), sim.pcd.Protocol());
        EXPECT_EQ(kiv::TokenSet8(316, 0x5A), 0x5A);
        EXPECT_EQ(kiv::TokenSetBool(317, 1), 1);
    });
    for (const auto& c : sim.machine.ServiceCalls())
        locates += c.name == "LocateProtocol";
    EXPECT_EQ(locates, 1u);
    EXPECT_EQ(sim.pcd.Writes(),
              (std::vector<std::pair<uint64_t, uint64_t>>{{316, 0x5A}, {317, 1}}));
}

}  // namespace
}  // namespace kivtest
