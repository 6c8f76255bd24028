/*
 * Computes the SHA-256 of a byte array as hexadecimal text, by one of two routes that must give
 * the same result. On 64-bit x86 the public function asks the processor once whether it has the
 * SHA instructions and keeps the answer for the life of the process; other builds contain only the
 * Qt route. On the instruction route the whole 64-byte blocks are compressed straight from the
 * caller's buffer, then a padded tail goes through the same running state, which is finally
 * written out as digits. The compression code must run only after the check has said yes, since a
 * processor without the instructions faults on them.
 */
#include "sha256.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <QCryptographicHash>

#if defined(__x86_64__) || defined(_M_X64)
#define ZOZA_SHA_NI 1
#include <immintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace zoza::gp {

namespace {

#ifdef ZOZA_SHA_NI

#if defined(_MSC_VER)
#define ZOZA_SHA_TARGET
#else
// GCC and Clang accept these intrinsics only in a function compiled for the matching target.
// Marking that one function keeps the rest of the file runnable on any 64-bit x86 processor.
#define ZOZA_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
#endif

bool hasShaInstructions()
{
    unsigned int info[4] = {};
#if defined(_MSC_VER)
    int regs[4];
    __cpuid(regs, 0);
    if (regs[0] < 7)
        return false;
    __cpuidex(regs, 1, 0);
    info[2] = static_cast<unsigned>(regs[2]);
    const bool sse = (info[2] & (1u << 19)) && (info[2] & (1u << 9));
    __cpuidex(regs, 7, 0);
    return sse && (static_cast<unsigned>(regs[1]) & (1u << 29));
#else
    // Leaf 7 holds the SHA bit, so its existence is checked first: an Intel processor asked for a
    // leaf above its highest answers with another leaf's data, whose bits would be misread.
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(1, 0, info[0], info[1], info[2], info[3]);
    const bool sse = (info[2] & (1u << 19)) && (info[2] & (1u << 9)); // SSE4.1, SSSE3
    __cpuid_count(7, 0, info[0], info[1], info[2], info[3]);
    return sse && (info[1] & (1u << 29)); // SHA
#endif
}

alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Runs the compression function over whole 64-byte blocks.
ZOZA_SHA_TARGET void compress(std::uint32_t state[8], const unsigned char* data, std::size_t blocks)
{
    // SHA-256 reads its words big-endian, so this mask reverses the bytes inside each 32-bit word:
    // 61 62 63 80 in memory becomes 0x61626380.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The state as the instructions hold it: ABEF and CDGH.
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i words[4]; // the message schedule, four words per group, the last four groups
        for (int group = 0; group < 16; ++group) {
            __m128i message;
            if (group < 4) {
                const auto* at = reinterpret_cast<const __m128i*>(data + 16 * group);
                message = _mm_shuffle_epi8(_mm_loadu_si128(at), byteOrder);
            } else {
                // The array is a ring: slot group & 3 still holds the oldest four words. Group 4
                // makes words 16 to 19 from words 0 to 15, with the alignr supplying words 9 to
                // 12.
                const __m128i sigma0 = _mm_sha256msg1_epu32(words[group & 3], words[(group + 1) & 3]);
                const __m128i sum =
                    _mm_add_epi32(sigma0, _mm_alignr_epi8(words[(group + 3) & 3], words[(group + 2) & 3], 4));
                message = _mm_sha256msg2_epu32(sum, words[(group + 3) & 3]);
            }
            words[group & 3] = message;
            __m128i added = _mm_add_epi32(
                message, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group])));
            // Each call does two rounds with the low two words of its last argument and returns
            // the new ABEF, while the old ABEF serves as the new CDGH. The two variables thus swap
            // roles here and swap back in the second call.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, added);
            added = _mm_shuffle_epi32(added, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, added);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

std::string hashWithInstructions(const QByteArray& bytes)
{
    std::uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto length = static_cast<std::size_t>(bytes.size());
    compress(state, data, length / 64);

    // The last bytes, the marker bit and the length in bits, in one or two blocks.
    unsigned char tail[128] = {};
    const std::size_t rest = length % 64;
    std::memcpy(tail, data + length - rest, rest);
    tail[rest] = 0x80;
    // The marker takes one byte and the length eight, so 55 leftover bytes just fill one block (55
    // + 1 + 8 = 64) and 56 need a second.
    const std::size_t tailBlocks = rest < 56 ? 1 : 2;
    const std::uint64_t bits = std::uint64_t(length) * 8;
    // The length goes in big-endian at the very end of the last block: 3 bytes are 24 bits, so the
    // final byte is 0x18.
    for (int i = 0; i < 8; ++i)
        tail[64 * tailBlocks - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    compress(state, tail, tailBlocks);

    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(64, '0');
    for (int i = 0; i < 32; ++i) {
        const auto byte = static_cast<unsigned>((state[i / 4] >> (24 - 8 * (i % 4))) & 0xFF);
        hex[static_cast<std::size_t>(2 * i)] = kDigits[byte >> 4];
        hex[static_cast<std::size_t>(2 * i + 1)] = kDigits[byte & 0xF];
    }
    return hex;
}

#endif

} // namespace

std::string sha256Hex(const QByteArray& bytes)
{
#ifdef ZOZA_SHA_NI
    static const bool instructions = hasShaInstructions();
    if (instructions)
        return hashWithInstructions(bytes);
#endif
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

} // namespace zoza::gp
