// The platform's print service (DebugPrintProtocol): records each call's
// level, format, argument slots and the formatted text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/firmware.h"
#include "uefi/debug_print.h"

namespace sim {

struct DebugMessage {
    uint64_t level;
    std::string format;
    std::vector<uint64_t> arguments;  // the 64-bit slots the format consumed
    std::string text;
    uint64_t time_ns;
    uint32_t context;
};

class DebugPrint {
  public:
    explicit DebugPrint(Firmware& firmware);
    ~DebugPrint();
    DebugPrint(const DebugPrint&) = delete;
    DebugPrint& operator=(const DebugPrint&) = delete;

    void Install();
    void Uninstall();
    const std::vector<DebugMessage>& Messages() const { return messages_; }
    void Print(uint64_t level, const char* format, const uint64_t* slots);

    // The service as it is now, and put back (see Firmware::Save).
    struct Saved {
        efi::DebugPrintProtocol protocol;
        efi::Handle handle;
        std::vector<DebugMessage> messages;
    };
    Saved Save() const { return {protocol_, handle_, messages_}; }
    void Restore(const Saved& s) {
        protocol_ = s.protocol;
        handle_ = s.handle;
        messages_ = s.messages;
    }

  private:
    Firmware& firmware_;
    efi::DebugPrintProtocol protocol_{};
    efi::Handle handle_ = nullptr;
    std::vector<DebugMessage> messages_;
};

// Formats the conversions a firmware format string uses (%x %X %d %i %u
// %c %a %s %p %%, with flags 0 and -, a width and l/ll), taking one 64-bit
// slot per conversion; returns the text and the number of slots used.
std::string FormatFirmwareString(const char* format, const uint64_t* slots, size_t* used);

}  // namespace sim
