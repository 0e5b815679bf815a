// Post codes: every progress code the driver writes to the diagnostic port,
// with the name, the phase and the task each one announces. The driver
// writes the codes; the simulated platform and kivsim read the table for
// their labels.
#pragma once

#include <stdint.h>

// Tables of constexpr rows, for C++ consumers.
#ifdef __cplusplus

namespace kiv {

inline constexpr uint16_t kPostDriverMainStart = 0xAF14;
inline constexpr uint16_t kPostDriverMainDone = 0xAF15;
inline constexpr uint16_t kPostEnvPhase = 0xAF06;
inline constexpr uint16_t kPostMidPhase = 0xAF07;
inline constexpr uint16_t kPostLatePhase = 0xAF08;
inline constexpr uint16_t kPostEnvMisc = 0xAF5F;
inline constexpr uint16_t kPostEnvAcpi = 0xAF50;
inline constexpr uint16_t kPostEnvRom = 0xAF53;
inline constexpr uint16_t kPostEnvLpcBridge = 0xAF52;
inline constexpr uint16_t kPostEnvSd = 0xAF55;
inline constexpr uint16_t kPostEnvSata = 0xAF57;
inline constexpr uint16_t kPostEnvXgbe = 0xAF49;
inline constexpr uint16_t kPostEnvEspi = 0xAF56;
inline constexpr uint16_t kPostEnvBridge = 0xAF51;
inline constexpr uint16_t kPostLateRom = 0xAF73;
inline constexpr uint16_t kPostLateSata = 0xAF77;
inline constexpr uint16_t kPostLateAcpi = 0xAF70;

// The high half of every post-code word on port 0x80.
inline constexpr uint32_t kPostCodeTag = 0xB0000000;

struct PostCodeRow {
    uint16_t code;
    // What the code announces, as a person reads it.
    const char* meaning;
    // Phase and task the writes after it belong to ("env/sata").
    const char* context;
};

inline constexpr PostCodeRow kPostCodeTable[] = {
    {kPostDriverMainStart, "driver main: start", "entry/driver-main"},
    {kPostDriverMainDone, "driver main: done", "entry/driver-main"},
    {kPostEnvPhase, "environment phase", "env"},
    {kPostMidPhase, "middle phase", "mid"},
    {kPostLatePhase, "late phase", "late"},
    {kPostEnvMisc, "miscellaneous task", "env/misc"},
    {kPostEnvAcpi, "ACPI hardware task", "env/acpi"},
    {kPostEnvRom, "ROM interface task", "env/rom"},
    {kPostEnvLpcBridge, "LPC bridge", "env/rom/lpc-bridge"},
    {kPostEnvSd, "SD controller task", "env/sd"},
    {kPostEnvSata, "SATA task", "env/sata"},
    {kPostEnvXgbe, "10-gigabit Ethernet task", "env/xgbe"},
    {kPostEnvEspi, "eSPI task", "env/espi"},
    {kPostEnvBridge, "internal bridge task", "env/bridge"},
    {kPostLateRom, "ROM interface late task", "late/rom"},
    {kPostLateSata, "SATA late task", "late/sata"},
    {kPostLateAcpi, "ACPI hardware late task", "late/acpi"},
};

// The row of a post-code word as written to port 0x80, or null when the
// word is not one of the driver's post codes.
constexpr const PostCodeRow* PostCodeFind(uint32_t word) {
    if ((word & 0xFFFF0000) != kPostCodeTag) return nullptr;
    for (const PostCodeRow& row : kPostCodeTable) {
        if (row.code == (word & 0xFFFF)) return &row;
    }
    return nullptr;
}

}  // namespace kiv

#endif
