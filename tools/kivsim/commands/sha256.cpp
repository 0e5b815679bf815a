/*
 * Pads a run of bytes, folds it 64 bytes at a time into eight 32-bit words and prints those words
 * as hex. Sha256Hex owns the hash state and passes it to Block by reference, so blocks must go in
 * message order: whole blocks straight from the caller's memory, then one or two built in a local
 * buffer from the leftover bytes and the padding.
 */
#include "sha256.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace kivsim {
namespace {

// FIPS 180-4, 4.2.2: the first 32 bits of the fractional parts of the cube
// roots of the first 64 primes.
constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1 to 31: n = 0 would shift left by 32, which is undefined for a 32-bit value.
constexpr uint32_t Rotr(uint32_t x, unsigned n) {
    return (x >> n) | (x << (32 - n));
}

// One 64-byte block into the hash value (6.2.2).
void Block(std::array<uint32_t, 8>& h, const uint8_t* p) {
    std::array<uint32_t, 64> w{};
    for (unsigned t = 0; t < 16; ++t) {
        // The bytes are read big-endian whatever the host's order: 61 62 63 80 become 0x61626380.
        w[t] = uint32_t{p[4 * t]} << 24 | uint32_t{p[4 * t + 1]} << 16 |
               uint32_t{p[4 * t + 2]} << 8 | uint32_t{p[4 * t + 3]};
    }
    for (unsigned t = 16; t < 64; ++t) {
        const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::array<uint32_t, 8> v = h;
    for (unsigned t = 0; t < 64; ++t) {
        const uint32_t e = v[4], a = v[0];
        const uint32_t t1 = v[7] + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) +
                            ((e & v[5]) ^ (~e & v[6])) + kRound[t] + w[t];
        const uint32_t t2 =
            (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]));
        // The right side is built in full from the old v before it is assigned, so the words move
        // down one place without overwriting each other.
        v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (unsigned i = 0; i < 8; ++i)
        h[i] += v[i];
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    // 5.3.3: the initial hash value.
    std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t done = 0;
    for (; done + 64 <= bytes.size(); done += 64)
        Block(h, p + done);
    // 5.1.1: a one bit, zeros, and the length in bits as 64 bits.
    std::array<uint8_t, 128> tail{};
    const size_t rest = bytes.size() - done;
    for (size_t i = 0; i < rest; ++i)
        tail[i] = p[done + i];
    tail[rest] = 0x80;
    // The padding needs nine bytes after the rest, one for 0x80 and eight for the length: 55 left
    // over still fit one block (55 + 9 = 64), 56 take two.
    const size_t blocks = rest + 9 > 64 ? 2 : 1;
    const uint64_t bits = uint64_t{bytes.size()} * 8;
    for (unsigned i = 0; i < 8; ++i)
        tail[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t b = 0; b < blocks; ++b)
        Block(h, tail.data() + 64 * b);
    std::string out;
    for (uint32_t word : h)
        out += fmt::format("{:08x}", word);
    return out;
}

}  // namespace kivsim
