// The diagnostic ports: port 0x80 (post codes) and port 0xE0 (stop marker).
// The model watches for the fatal stop: the marker 0xDEAD on port 0xE0, the
// stop code on port 0x80, then the code cycled through port 0x80 as six
// rotated words. Once it has seen one full cycle it ends the run as halted.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace sim {

struct PostCode {
    uint64_t time_ns;
    uint32_t value;
    uint8_t size;
    uint32_t context;
};

class DiagPorts : public Device {
  public:
    static constexpr uint16_t kPostPort = 0x80;
    static constexpr uint16_t kMarkerPort = 0xE0;

    explicit DiagPorts(Machine& machine) : machine_(machine) {}

    // Mapped twice: at 0x80 (4 ports) and at 0xE0 (2 ports); `marker` tells which.
    class Window : public Device {
      public:
        Window(DiagPorts& owner, bool marker) : owner_(owner), marker_(marker) {}
        uint64_t Read(uint64_t offset, unsigned size) override;
        void Write(uint64_t offset, unsigned size, uint64_t value) override;

      private:
        DiagPorts& owner_;
        bool marker_;
    };

    uint64_t Read(uint64_t, unsigned) override { return 0xFFFFFFFF; }
    void Write(uint64_t, unsigned, uint64_t) override {}

    const std::vector<PostCode>& PostCodes() const { return post_codes_; }
    uint32_t LastPostCode() const { return last_; }
    uint16_t LastMarker() const { return marker_; }

    // The six words the fatal stop's display shows for a code, in order.
    static std::vector<uint32_t> StopDisplay(uint32_t code);

  private:
    void OnPost(unsigned size, uint32_t value);
    void OnMarker(unsigned size, uint16_t value);

    Machine& machine_;
    std::vector<PostCode> post_codes_;
    uint32_t last_ = 0;
    uint16_t marker_ = 0;

    enum class Watch { Idle, Marker, Display } watch_ = Watch::Idle;
    uint32_t stop_code_ = 0;
    std::vector<uint32_t> expected_;
    size_t seen_ = 0;
};

}  // namespace sim
