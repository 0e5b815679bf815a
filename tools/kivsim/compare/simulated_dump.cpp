#include "simulated_dump.h"

#include "firmware/boot.h"
#include "json_schema.h"
#include "kivdump/dump.h"
#include "kivdump/format.h"
#include "regmap/regmap.h"

#ifndef KIVSIM_TOOL
#define KIVSIM_TOOL "kivsim"
#endif

namespace kivsim {

std::string SimulatedDump(sim::BoardPlatform& platform) {
    std::string text;
    const kiv::dump::Sink sink{[](void* context, const char* piece, size_t length) {
                                   static_cast<std::string*>(context)->append(piece, length);
                               },
                               &text};
    sim::BootResult ignored;
    sim::SimPlatform& s = *platform.sim;
    sim::RunStage(s, ignored, "kivdump",
                  [&] { kiv::dump::DumpWrite(s.firmware.SystemTable(), KIVSIM_TOOL, sink); });
    return text;
}

nlohmann::ordered_json DumpSchema() {
    using namespace schema;
    namespace key = kiv::dump::key;
    ordered_json spaces = ordered_json::array();
    for (const char* name : kiv::regmap::kSpaceNames)
        spaces.push_back(name);
    const ordered_json record = Object({
        {key::kAddress, Described("where the driver put the configuration record", HexText())},
        {key::kSize, Described("the record's size in bytes", {{"const", kiv::dump::kRecordSize}})},
        {key::kBytes, Described("the record, as upper-case hex digit pairs",
                                {{"type", "string"}, {"pattern", "^([0-9A-F]{2})*$"}})},
        {key::kAddressRegister,
         Described("the 32-bit register that holds the record's address", HexText())},
    });
    const ordered_json driver = Object(
        {{key::kLoaded, Described("KivInitProtocol was found", Boolean())}, {key::kRecord, record}},
        {key::kRecord});
    const ordered_json firmware = Object({
        {key::kVendor, Described("the firmware's vendor text from the system table", String())},
        {key::kRevision, Described("the firmware's revision", HexText())},
        {key::kUefiRevision, Described("the system table's UEFI revision", HexText())},
    });
    const ordered_json answer =
        Object({{key::kBlock, Integer()}, {key::kStatus, HexText()}, {key::kBase, HexText()}});
    const ordered_json reg = Object({{key::kSpace, {{"enum", spaces}}},
                                     {key::kBus, Integer()},
                                     {key::kAddress, HexText()},
                                     {key::kWidth, {{"enum", {8, 16, 32, 64}}}},
                                     {key::kValue, HexText()}},
                                    {key::kBus});
    return Document(
        "dump.schema.json", "kivdump dump",
        "What kivdump.efi writes on a board and `kivsim report BOARD --dump-format` writes for a "
        "simulated one. Made by `kivsim schema --of dump`; do not edit by hand.",
        Object({
            {key::kFormat,
             Described("the dump format's version", {{"const", kiv::dump::kFormatVersion}})},
            {key::kTool, Described("what wrote the dump, and its version", String())},
            {key::kFirmware, Described("the firmware, from the system table", firmware)},
            {key::kDriver, Described("the driver, found through its protocol", driver)},
            {key::kMmioBase,
             Described(
                 "KivMmioBaseProtocol's answers for each block; empty without it",
                 {{"type", "array"}, {"items", answer}, {"maxItems", kiv::dump::kMmioBlocks}})},
            {key::kRegisters,
             Described("every register of the register map that may be read, in the map's order",
                       ArrayOf(reg))},
        }));
}

}  // namespace kivsim
