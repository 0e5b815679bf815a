// Hardware that never answers: a flash part that never latches the write
// enable or never finishes a write, and a PM timer that may never advance.
// Every wait on it runs to its bound (some hundred times the work of a
// boot), and the driver must still give up cleanly: no stray access, no
// erase or program outside the settings sector, a boot that returns.
#include "flash_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    sim::Board b = kivfuzz::FlashBoard(in, kivfuzz::Part::Stuck);
    b.platform.pm_timer_dead = in.ConsumeBool();
    kivfuzz::BootAndCheck(std::move(b));
    return 0;
}
