// Prints, as JSON, the GUIDs and platform tokens the driver uses, read from
// the driver's own tables, for kivfv to write the EDK2 package and module
// files from (KivPkg.dec, KivDxe.inf, kiv.dsc.inc). The efi build compiles
// this with the machine's own compiler and runs it; nothing else reads the
// driver's headers for those files, so this is the one place to follow them
// when they move.
//
// What the driver's tables do not hold, and this file adds once: the name
// each GUID has in an EDK2 package, the package that declares it, how the
// driver uses it (the usage words of the EDK II module-information format)
// and what it names.
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "kiv/data_block.h"
#include "kiv/guids.h"
#include "kiv/reset_data_hob.h"
#include "kiv/setup_tables.h"
#include "kiv/token_table.h"

#define KIV_GUIDS_HEADER "driver/include/kiv/guids.h"

namespace {

using kiv::efi::Guid;

struct GuidRow {
    const char* name;  // as an EDK2 package names it
    const Guid* value;
    const char* c_name;   // as the driver names it
    const char* kind;     // "protocol" or "guid"
    const char* package;  // the package that declares it: "MdePkg" or "KivPkg"
    const char* usage;    // usage words, "## "-separated when there are several
    const char* names;    // what the GUID names beside a protocol: "HOB", "Event", ...
    const char* what;
};

#define ROW(name, c_name, ...) \
    { name, &kiv::efi::c_name, #c_name, __VA_ARGS__ }
// Every GUID of the driver's guids.h, once.
const GuidRow kGuids[] = {
    ROW("gKivInitProtocolGuid", kKivInitProtocolGuid, "protocol", "KivPkg", "PRODUCES", "",
        "The configuration record, the reset-data copy and the USB port services"),
    ROW("gKivEnvDoneProtocolGuid", kKivEnvDoneProtocolGuid, "protocol", "KivPkg", "PRODUCES", "",
        "Installed with a null interface once the southbridge's environment is up"),
    ROW("gKivMmioBaseProtocolGuid", kKivMmioBaseProtocolGuid, "protocol", "KivPkg", "PRODUCES", "",
        "The base addresses of the southbridge's register blocks"),
    ROW("gEfiPciIoProtocolGuid", kPciIoProtocolGuid, "protocol", "MdePkg", "NOTIFY", "",
        "Its first installation after the driver's start runs the middle phase"),
    ROW("gEfiS3SaveStateProtocolGuid", kS3SaveStateProtocolGuid, "protocol", "MdePkg",
        "SOMETIMES_CONSUMES", "", "Records the S3 boot-script entries when the platform has it"),
    ROW("gPcdProtocolGuid", kPcdProtocolGuid, "protocol", "MdePkg", "CONSUMES", "",
        "Every setting, by token number"),
    ROW("gKivPlatformHookProtocolGuid", kPlatformHookProtocolGuid, "protocol", "KivPkg",
        "SOMETIMES_CONSUMES", "",
        "The platform's hook, called while the configuration record is built"),
    ROW("gKivDebugPrintProtocolGuid", kDebugPrintProtocolGuid, "protocol", "KivPkg",
        "SOMETIMES_CONSUMES", "", "The platform's print service"),
    ROW("gKivHeapListProtocolGuid", kHeapListProtocolGuid, "protocol", "KivPkg",
        "SOMETIMES_CONSUMES ## SOMETIMES_PRODUCES", "",
        "The heap shared between drivers: used when installed, installed otherwise"),
    ROW("gEfiEventReadyToBootGuid", kReadyToBootEventGroupGuid, "guid", "MdePkg", "CONSUMES",
        "Event", "The ReadyToBoot event group, which runs the late phase"),
    ROW("gKivSetupVariableGuid", kSetupVariableGuid, "guid", "KivPkg", "SOMETIMES_CONSUMES",
        "Variable:L\"Setup\"", "The vendor GUID of the Setup variable"),
    ROW("gKivResetDataHobGuid", kKivResetDataHobGuid, "guid", "KivPkg", "SOMETIMES_CONSUMES", "HOB",
        "The GUID HOB with settings from the earlier boot phase"),
    ROW("gKivMmioBaseHobGuid", kKivMmioBaseHobGuid, "guid", "KivPkg", "SOMETIMES_CONSUMES", "HOB",
        "The GUID HOB with the register block bases"),
    ROW("gKivHeapHandOverHobGuid", kHeapHandOverHobGuid, "guid", "KivPkg", "SOMETIMES_CONSUMES",
        "HOB", "The GUID HOB with heap buffers from the earlier boot phase"),
    ROW("gEfiHobListGuid", kHobListGuid, "guid", "MdePkg", "CONSUMES", "SystemTable",
        "The configuration-table entry of the HOB list"),
};

struct Token {
    const char* type = "UINT8";
    bool read = false;
    bool always = true;  // read on every start
    bool written = false;
    std::string value = "0x0";
    unsigned max_size = 0;  // for a VOID* token: the bytes the driver takes from it
    std::string role;
};

const char* TypeOf(kiv::Read read) {
    switch (read) {
        case kiv::Read::Get8:
            return "UINT8";
        case kiv::Read::GetBool:
            return "BOOLEAN";
        case kiv::Read::Get32:
            return "UINT32";
        case kiv::Read::Get64:
            return "UINT64";
        case kiv::Read::GetPtr:
            return "VOID*";
    }
    return "UINT8";
}

int SizeOf(const std::string& type) {
    if (type == "UINT32") return 4;
    if (type == "UINT64") return 8;
    return 1;
}

// The default image's bytes where the row's field lies, as the token's value.
std::string DefaultValue(const kiv::TokenRow& row, const std::string& type) {
    if (type == "VOID*") return "{0x0}";
    const auto* image = reinterpret_cast<const uint8_t*>(&kiv::kKivDataBlockDefault);
    uint64_t v = 0;
    const int n = SizeOf(type) < row.width ? SizeOf(type) : row.width;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | image[row.offset + i];
    if (type == "BOOLEAN") return v ? "TRUE" : "FALSE";
    char text[24];
    snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// A JSON string's characters: the texts here hold no control characters.
void PutJson(const char* text) {
    for (; *text; ++text) {
        if (*text == '"' || *text == '\\') putchar('\\');
        putchar(*text);
    }
}

void PrintGuid(const Guid& g) {
    printf("\"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X\"", g.data1, g.data2, g.data3,
           g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
           g.data4[7]);
}

}  // namespace

int main() {
    std::map<unsigned, Token> tokens;
    for (const kiv::TokenRow& row : kiv::kTokenTable) {
        Token& t = tokens[row.token];
        t.type = TypeOf(row.read);
        t.read = true;
        t.value = DefaultValue(row, t.type);
        t.role = "read into the configuration record";
        if (row.note == kiv::Note::SlotSource) {
            t.always = false;
            t.role = "read into the slot map when its bit of the peripheral mask is set";
        }
        if (row.note == kiv::Note::XgbeSettings) {
            Token& buffer = tokens[row.token + kiv::kXgbeSettingsTokenStep];
            buffer.type = "VOID*";
            buffer.read = true;
            buffer.always = false;
            buffer.value = "{0x0}";
            buffer.max_size = kiv::kXgbePortSettingsSize;
            buffer.role = "read when the flag token before it is true";
        }
    }
    Token& chip = tokens[kiv::kTokenChipName];
    chip.type = "VOID*";
    chip.read = true;
    chip.value = "L\"\"";
    for (const kiv::SetupChip* c : kiv::kSetupChips) {
        unsigned units = 1;
        for (const char16_t* u = c->name; *u; ++u)
            ++units;
        if (2 * units > chip.max_size) chip.max_size = 2 * units;
    }
    chip.role = "the chip name, a UTF-16 string";
    Token& keep = tokens[kiv::kTokenOskelKeepPorts];
    keep.read = true;
    keep.always = false;
    keep.role = "read for the Oskel chip only";
    for (const kiv::SetupToken& row : kiv::kSetupTokenTable) {
        Token& t = tokens[row.token];
        if (!t.read) {
            t.type = row.kind == kiv::SetupKind::Bool ? "BOOLEAN" : "UINT8";
            t.value = row.kind == kiv::SetupKind::Bool ? "FALSE" : "0x0";
            t.role = "written from the Setup variable";
        }
        t.written = true;
    }
    tokens[kiv::kTokenPeripheralMask].written = true;
    Token& word = tokens[kiv::kTokenResetDataWord];
    word.type = "UINT64";
    word.written = true;
    word.role = "written with a word of the reset-data HOB";

    printf("{\n  \"guids_header\": \"%s\",\n  \"guids\": [\n", KIV_GUIDS_HEADER);
    const size_t guid_count = sizeof kGuids / sizeof kGuids[0];
    for (size_t i = 0; i < guid_count; ++i) {
        const GuidRow& g = kGuids[i];
        printf("    {\"name\": \"%s\", \"c_name\": \"%s\", \"value\": ", g.name, g.c_name);
        PrintGuid(*g.value);
        printf(", \"kind\": \"%s\", \"package\": \"%s\", \"usage\": \"%s\", \"names\": \"", g.kind,
               g.package, g.usage);
        PutJson(g.names);
        printf("\", \"what\": \"%s\"}%s\n", g.what, i + 1 < guid_count ? "," : "");
    }
    printf("  ],\n  \"tokens\": [\n");
    size_t left = tokens.size();
    for (const auto& [number, t] : tokens) {
        std::string usage;
        if (t.read) usage = t.always ? "CONSUMES" : "SOMETIMES_CONSUMES";
        if (t.written) usage += usage.empty() ? "SOMETIMES_PRODUCES" : " ## SOMETIMES_PRODUCES";
        printf("    {\"token\": %u, \"name\": \"PcdKivToken%u\", \"type\": \"%s\", \"default\": \"",
               number, number, t.type);
        PutJson(t.value.c_str());
        printf("\", \"max_size\": %u, \"usage\": \"%s\", \"role\": \"%s\"}%s\n", t.max_size,
               usage.c_str(), t.role.c_str(), --left ? "," : "");
    }
    printf("  ]\n}\n");
    return 0;
}
