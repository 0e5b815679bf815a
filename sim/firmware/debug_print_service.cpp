#include "firmware/debug_print_service.h"

#include <fmt/format.h>

#include "firmware/firmware_internal.h"
#include "kiv/guids.h"

namespace sim {
namespace {

EFIAPI void PrintEntry(uint64_t level, const char* format, kiv::VaList arguments) {
    DebugPrint* printer = Firmware::Current().Printer();
    if (printer != nullptr) {
        printer->Print(level, format, reinterpret_cast<const uint64_t*>(arguments));
    }
}

}  // namespace

std::string FormatFirmwareString(const char* format, const uint64_t* slots, size_t* used) {
    std::string out;
    size_t n = 0;
    for (const char* p = format; *p != 0; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            continue;
        }
        bool zero = false, left = false;
        for (; *p == '0' || *p == '-'; ++p)
            (*p == '0' ? zero : left) = true;
        unsigned width = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            width = width * 10 + unsigned(*p - '0');
        bool wide = false;
        for (; *p == 'l'; ++p)
            wide = true;
        if (*p == 0) break;
        const uint64_t slot = slots[n++];
        const uint64_t value = wide ? slot : (slot & 0xFFFFFFFF);
        std::string piece;
        switch (*p) {
            case 'x':
                piece = fmt::format("{:x}", value);
                break;
            case 'X':
                piece = fmt::format("{:X}", value);
                break;
            case 'u':
                piece = fmt::format("{}", value);
                break;
            case 'd':
            case 'i':
                piece = wide ? fmt::format("{}", static_cast<int64_t>(slot))
                             : fmt::format("{}", static_cast<int32_t>(value));
                break;
            case 'c':
                piece = std::string(1, static_cast<char>(slot));
                break;
            case 'p':
                piece = fmt::format("{:016X}", slot);
                break;
            case 'a':
                for (const char* s = reinterpret_cast<const char*>(slot); s && *s; ++s)
                    piece += *s;
                break;
            case 's':
                for (const char16_t* s = reinterpret_cast<const char16_t*>(slot); s && *s; ++s) {
                    piece += *s < 0x80 ? static_cast<char>(*s) : '?';
                }
                break;
            default:
                piece = std::string("%") + *p;
                break;
        }
        if (piece.size() < width) {
            const std::string pad(width - piece.size(), zero && !left ? '0' : ' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    if (used != nullptr) *used = n;
    return out;
}

DebugPrint::DebugPrint(Firmware& firmware) : firmware_(firmware) {
    protocol_.print = PrintEntry;
    firmware_.SetPrinter(this);
}

DebugPrint::~DebugPrint() {
    if (firmware_.Printer() == this) firmware_.SetPrinter(nullptr);
}

void DebugPrint::Install() {
    firmware_.Install(&handle_, efi::kDebugPrintProtocolGuid, &protocol_);
}

void DebugPrint::Uninstall() {
    if (handle_ != nullptr) firmware_.Uninstall(handle_, efi::kDebugPrintProtocolGuid, &protocol_);
}

void DebugPrint::Print(uint64_t level, const char* format, const uint64_t* slots) {
    size_t used = 0;
    const std::string text = FormatFirmwareString(format, slots, &used);
    messages_.push_back(DebugMessage{level, format, std::vector<uint64_t>(slots, slots + used),
                                     text, firmware_.machine().NowNs(),
                                     firmware_.machine().Context()});
    firmware_.Record("DebugPrint",
                     Lazy(
                         [](const ServiceArguments& a) {
                             return fmt::format("level={:#x} \"{}\"", a.value[0], a.text);
                         },
                         level, 0, 0, 0, text),
                     0, false);
}

}  // namespace sim
