// The flash part: identification, status and configuration bytes, the
// settings block and the read mode and speed the earlier phase chose, on
// parts that answer.
#include "flash_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    kivfuzz::BootAndCheck(kivfuzz::FlashBoard(in, kivfuzz::Part::Answers));
    return 0;
}
