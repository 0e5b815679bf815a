// A 16550-style serial port: data register (0), line status (5) and modem
// status (6). Bytes written to the data register are collected.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace sim {

class SerialPort : public Device {
  public:
    static constexpr uint16_t kBase = 0x3F8;

    uint64_t Read(uint64_t offset, unsigned) override {
        switch (offset) {
            case 5: {
                ++line_status_reads_;
                const bool ready = line_status_reads_ > busy_reads_;
                return ready ? line_status_ | 0x20 : line_status_ & ~0x20u;
            }
            case 6:
                return modem_status_;
            default:
                return 0;
        }
    }
    void Write(uint64_t offset, unsigned, uint64_t value) override {
        if (offset == 0) {
            sent_.push_back(static_cast<uint8_t>(value));
            line_status_reads_ = 0;
        }
    }

    // The modem status register; 0xFF reads as an absent port.
    void SetModemStatus(uint8_t value) { modem_status_ = value; }
    // The transmitter reports busy for this many line-status reads after each
    // byte (a very large number: a transmitter that never empties).
    void SetBusyReads(uint64_t reads) { busy_reads_ = reads; }
    const std::vector<uint8_t>& Sent() const { return sent_; }

  private:
    uint8_t modem_status_ = 0xB0;  // carrier detect, data set ready, clear to send
    uint8_t line_status_ = 0x60;
    uint64_t busy_reads_ = 0;
    uint64_t line_status_reads_ = 0;
    std::vector<uint8_t> sent_;
};

}  // namespace sim
