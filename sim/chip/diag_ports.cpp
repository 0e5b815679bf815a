/*
 * Records post codes and recognises the fatal stop display as a small state machine. Both port
 * windows forward to one DiagPorts object, so a marker on one port can arm the watch on the other.
 * The watch goes from Idle to Marker to Display, and a full match of the expected words stops the
 * machine.
 */
#include "chip/diag_ports.h"

#include <fmt/format.h>

namespace sim {

std::vector<uint32_t> DiagPorts::StopDisplay(uint32_t code) {
    std::vector<uint32_t> words;
    // The eight bytes are 0xDEAD, the code and two zero bytes, rotated left one byte per word.
    // Code 0x12345678 shows 0x780000DE, 0x0000DEAD, 0x00DEAD12, 0xDEAD1234, 0xAD123456 and
    // 0x12345678.
    uint64_t d = uint64_t{0xDEAD} << 48 | uint64_t{code} << 16;
    for (int i = 0; i < 6; ++i) {
        d = d << 8 | d >> 56;
        words.push_back(static_cast<uint32_t>(d));
    }
    return words;
}

uint64_t DiagPorts::Window::Read(uint64_t offset, unsigned) {
    if (marker_) return offset == 0 ? owner_.marker_ : 0;
    return owner_.last_ >> (offset * 8);
}

void DiagPorts::Window::Write(uint64_t offset, unsigned size, uint64_t value) {
    if (offset != 0) return;
    if (marker_) {
        owner_.OnMarker(size, static_cast<uint16_t>(value));
    } else {
        owner_.OnPost(size, static_cast<uint32_t>(value));
    }
}

void DiagPorts::OnMarker(unsigned size, uint16_t value) {
    marker_ = value;
    // The marker arms the watch from whatever state it is in; another value is stored but leaves
    // the watch as it was.
    if (size == 2 && value == 0xDEAD) {
        watch_ = Watch::Marker;
    }
}

void DiagPorts::OnPost(unsigned size, uint32_t value) {
    last_ = value;
    post_codes_.push_back(
        PostCode{machine_.NowNs(), value, static_cast<uint8_t>(size), machine_.Context()});
    // The stop code and its display are 32-bit writes, so a narrower post code ends the watch.
    if (size != 4) {
        watch_ = Watch::Idle;
        return;
    }
    switch (watch_) {
        case Watch::Idle:
            break;
        case Watch::Marker:
            stop_code_ = value;
            // The words are worked out once here and then compared one by one as they arrive.
            expected_ = StopDisplay(value);
            seen_ = 0;
            watch_ = Watch::Display;
            break;
        case Watch::Display:
            if (value != expected_[seen_]) {
                // The stop was released and the driver went on.
                watch_ = Watch::Idle;
                break;
            }
            if (++seen_ == expected_.size()) {
                machine_.Stop(Outcome{OutcomeKind::Halted, 0, stop_code_, 0, 0,
                                      fmt::format("fatal stop 0x{:08X}: the display cycled once "
                                                  "and would repeat forever",
                                                  stop_code_)});
            }
            break;
    }
}

}  // namespace sim
