/*
 * Hashes a byte range to 24 bytes. tiger() cuts the input into 64-byte blocks and runs each
 * through compress(), which mixes it into three 64-bit words; the last one or two blocks carry the
 * padding and the length. The lookup tables are made by generate_sboxes(), which itself calls
 * compress() on half-finished tables, and sboxes() keeps the result for later calls.
 */
#include "adc/tiger.h"

#include <cstddef>
#include <cstdint>

namespace hw::adc {
namespace {

using Word = std::uint64_t;
using Block = std::array<Word, 8>;
using State = std::array<Word, 3>;
// Four S-boxes of 256 words each.
using SBoxes = std::array<Word, 4 * 256>;

constexpr std::size_t kBlockBytes = 64;
constexpr int kPasses = 3;

unsigned byte_of(Word word, unsigned index) { return static_cast<unsigned>(word >> (8 * index)) & 0xFFu; }

// Built with shifts, so the result does not depend on the machine's byte order. Reads eight bytes,
// which the caller has to provide.
Word load_little_endian(const unsigned char* bytes) {
    Word word = 0;
    for (unsigned i = 0; i < 8; ++i) word |= static_cast<Word>(bytes[i]) << (8 * i);
    return word;
}

Block load_block(const unsigned char* bytes) {
    Block block{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = load_little_endian(bytes + 8 * i);
    return block;
}

// c takes in x first, then its even bytes pick the entries for a and its odd bytes those for b,
// with the boxes in reverse order. The arithmetic is unsigned and wraps at 64 bits, which the hash
// relies on.
void round(const SBoxes& s, Word& a, Word& b, Word& c, Word x, Word multiplier) {
    c ^= x;
    a -= s[byte_of(c, 0)] ^ s[256 + byte_of(c, 2)] ^ s[512 + byte_of(c, 4)] ^ s[768 + byte_of(c, 6)];
    b += s[768 + byte_of(c, 1)] ^ s[512 + byte_of(c, 3)] ^ s[256 + byte_of(c, 5)] ^ s[byte_of(c, 7)];
    b *= multiplier;
}

void pass(const SBoxes& s, Word& a, Word& b, Word& c, const Block& x, Word multiplier) {
    round(s, a, b, c, x[0], multiplier);
    round(s, b, c, a, x[1], multiplier);
    round(s, c, a, b, x[2], multiplier);
    round(s, a, b, c, x[3], multiplier);
    round(s, b, c, a, x[4], multiplier);
    round(s, c, a, b, x[5], multiplier);
    round(s, a, b, c, x[6], multiplier);
    round(s, b, c, a, x[7], multiplier);
}

// Works in place: later lines read words that earlier ones have changed, so their order is part of
// the hash.
void key_schedule(Block& x) {
    x[0] -= x[7] ^ 0xA5A5A5A5A5A5A5A5ULL;
    x[1] ^= x[0];
    x[2] += x[1];
    x[3] -= x[2] ^ ((~x[1]) << 19);
    x[4] ^= x[3];
    x[5] += x[4];
    x[6] -= x[5] ^ ((~x[4]) >> 23);
    x[7] ^= x[6];
    x[0] += x[7];
    x[1] -= x[0] ^ ((~x[7]) << 19);
    x[2] ^= x[1];
    x[3] += x[2];
    x[4] -= x[3] ^ ((~x[2]) >> 23);
    x[5] ^= x[4];
    x[6] += x[5];
    x[7] -= x[6] ^ 0x0123456789ABCDEFULL;
}

// x is taken by value because key_schedule() rewrites it, while generate_sboxes() passes the same
// seed again and again.
void compress(const SBoxes& s, Block x, State& state) {
    Word a = state[0];
    Word b = state[1];
    Word c = state[2];
    for (int pass_number = 0; pass_number < kPasses; ++pass_number) {
        if (pass_number != 0) key_schedule(x);
        const Word multiplier = pass_number == 0 ? 5 : pass_number == 1 ? 7 : 9;
        pass(s, a, b, c, x, multiplier);
        // The registers rotate between passes: (a, b, c), (c, a, b), (b, c, a).
        const Word kept = c;
        c = b;
        b = a;
        a = kept;
    }
    // After three rotations the names are back where they began.
    state[0] ^= a;
    // The old state is combined with the result by three different operations; in this one the
    // operand order matters, the old value being subtracted from the new.
    state[1] = b - state[1];
    state[2] += c;
}

constexpr State kInitialState{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0xF096A5B4C3B2E187ULL};

// The S-boxes as the algorithm's authors generate them: each column starts as
// the identity permutation and is shuffled with bytes of a Tiger state that is
// itself updated with the boxes made so far.
SBoxes generate_sboxes() {
    static constexpr char kSeed[] = "Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham";
    static_assert(sizeof kSeed == kBlockBytes + 1);
    SBoxes s{};
    for (std::size_t i = 0; i < s.size(); ++i) {
        for (unsigned column = 0; column < 8; ++column) s[i] |= static_cast<Word>(i & 0xFF) << (8 * column);
    }
    const Block seed = load_block(reinterpret_cast<const unsigned char*>(kSeed));
    State state = kInitialState;
    // Starts at 2 so that the first step compresses before state is used. Each compression then
    // serves three steps, one word each.
    unsigned abc = 2;
    for (int generation_pass = 0; generation_pass < 5; ++generation_pass) {
        for (unsigned i = 0; i < 256; ++i) {
            for (unsigned box = 0; box < 1024; box += 256) {
                if (++abc >= 3) {
                    abc = 0;
                    compress(s, seed, state);
                }
                for (unsigned column = 0; column < 8; ++column) {
                    const Word mask = Word{0xFF} << (8 * column);
                    Word& here = s[box + i];
                    // Swaps one byte column between two entries of a box, so each column stays a
                    // permutation of 0 to 255. The next compress() reads the changed box, so the
                    // loops cannot be reordered.
                    Word& there = s[box + byte_of(state[abc], column)];
                    const Word here_byte = here & mask;
                    here = (here & ~mask) | (there & mask);
                    there = (there & ~mask) | here_byte;
                }
            }
        }
    }
    return s;
}

const SBoxes& sboxes() {
    // Built on the first call; C++ runs the initialiser of a local static once even when threads
    // arrive together.
    static const SBoxes generated = generate_sboxes();
    return generated;
}

}  // namespace

TigerDigest tiger(std::span<const unsigned char> bytes) {
    const SBoxes& s = sboxes();
    State state = kInitialState;
    std::size_t offset = 0;
    for (; bytes.size() - offset >= kBlockBytes; offset += kBlockBytes) {
        compress(s, load_block(bytes.data() + offset), state);
    }
    // The tail, a 0x01 byte, zeros, and the length in bits in the last eight bytes.
    std::array<unsigned char, 2 * kBlockBytes> tail{};
    const std::size_t rest = bytes.size() - offset;
    for (std::size_t i = 0; i < rest; ++i) tail[i] = bytes[offset + i];
    tail[rest] = 0x01;
    // The marker and the length need nine bytes after the rest: 55 left over fill one block
    // exactly (55 + 9 = 64), 56 need a second. Empty input still gives one block.
    const std::size_t tail_length = rest + 1 + 8 <= kBlockBytes ? kBlockBytes : 2 * kBlockBytes;
    const Word bit_length = static_cast<Word>(bytes.size()) * 8;
    for (unsigned i = 0; i < 8; ++i) tail[tail_length - 8 + i] = static_cast<unsigned char>(byte_of(bit_length, i));
    for (std::size_t block = 0; block < tail_length; block += kBlockBytes) {
        compress(s, load_block(tail.data() + block), state);
    }
    TigerDigest digest{};
    for (unsigned word = 0; word < 3; ++word) {
        for (unsigned i = 0; i < 8; ++i) digest[8 * word + i] = static_cast<unsigned char>(byte_of(state[word], i));
    }
    return digest;
}

}  // namespace hw::adc
