#pragma once
// The binary .eng toolpath formats: everything the four variants share and
// every constant of the formats, in one place. The readers and the writer
// that the tests use both take their numbers from here, so a constant that
// changes here changes on both sides.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "interp/movekind.h"

// Result numbers of the readers. 100 means no error; the others are program
// error numbers, reported (with their line) by the program-error service.
enum EngError : int {
  kEngNoError = 100,
  kEngErrToolRange = 108,      // T word beyond the tool limit
  kEngErrNegativeFeed = 109,   // F word below zero
  kEngErrNegativeSpeed = 110,  // S word below zero
  kEngErrMCode = 112,          // M code above 99
  kEngErrInteger = 118,        // integer word missing or with a point
  kEngErrData = 201,           // data without meaning, or a block failing its checks
  kEngErrOpen = 301,           // no file, or the file cannot be opened
  kEngErrRead = 302,           // a read failed (the file ends early) or the password differs
  kEngErrMemory = 303,         // a buffer cannot be allocated
  kEngErrPassword = 305,       // what callers report for a failed protection gate
};

// The variants, numbered as the program types under which they load.
enum EngVariant : int {
  kEngUnknown = -1,
  kEng520 = 2,
  kEng550 = 6,
  kEng518 = 7,
  kEng519 = 8,
};

// The file-protection password: eight bytes (the digits of the password file).
using EngPassword = std::array<uint8_t, 8>;

// The tool description a reader hands on for the tool list.
struct EngToolInfo {
  std::array<uint8_t, 40> text{};
};

// One move of the Eng518 and Eng519 readers. The centre is written for arcs
// and circles only.
struct EngMove {
  int32_t kind = kMoveLine;
  float x = 0, y = 0, z = 0;
  float cx = 0, cy = 0, cz = 0;
};

namespace eng {

// ---- little-endian fields ----
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t LoadI16(const uint8_t* p) { return static_cast<int16_t>(LoadU16(p)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }
inline float LoadF32(const uint8_t* p) {
  uint32_t u = LoadU32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreF32(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  StoreU32(p, u);
}

// ---- protection header ----
inline constexpr char kProtectMagic[7] = {'e', 'n', 'c', 'r', 'y', 'p', 't'};
inline constexpr size_t kProtectMagicSize = 7;
inline constexpr size_t kProtectHeaderSize = 15;  // magic + 8 password bytes

// ---- telling the variant ----
inline constexpr size_t kVariantProbeSize = 50;
// The variant that the first 50 bytes of a variant header name, or kEngUnknown.
EngVariant TellVariant(const uint8_t* header, size_t size);

// ---- coordinates ----
// The largest coordinate (mm) of a place the tool goes that any reader hands
// on: block starts, end points, extents, and the points an arc passes. No
// machine of this kind travels ten metres: a value beyond it, or one that
// is not a number at all, is damage in the file and is refused as
// kEngErrData rather than handed to the machine.
inline constexpr double kCoordinateLimit = 9999.0;
// False for NaN and the infinities too.
inline bool IsUsableCoordinate(double v) { return std::fabs(v) <= kCoordinateLimit; }
template <class T, size_t N>
bool AreUsableCoordinates(const T (&values)[N]) {
  for (const T& v : values)
    if (!IsUsableCoordinate(static_cast<double>(v))) return false;
  return true;
}
// An arc's centre is no place the tool goes: a long gentle curve has its
// centre metres away. It must only be a number.
inline bool IsUsableCentre(double v) { return std::isfinite(v); }

// Whether an arc or full circle from `start` keeps within the travel limit:
// its end point, and every point of its circle that lies furthest out along
// an axis of its plane and within its sweep. The sweep is the planner's:
// start and end within 1e-5 of each other in the plane (as seen from the
// centre) make a full turn, so a circle round a far centre is measured by
// where it would reach. A centre that is no number, or a kind without a
// plane, gives false.
bool ArcStaysWithin(int32_t kind, const double start[3], const double end[3], const double centre[3]);

// ---- shared header pieces ----
inline constexpr double kSafeHeight = 10.0;    // lift height between path blocks
inline constexpr size_t kToolRecordSize = 84;  // Eng518, Eng519, Eng520
inline constexpr size_t kToolInfoSize = 40;

// Eng518 / Eng519: identification block, extent, a block not interpreted
// (of the variant's length), six values, a second block, tool count, two
// bytes; then the tool table, the path-block count and eight bytes.
inline constexpr size_t kEng51xIdentSize = 34;
inline constexpr size_t kEng518GapSize = 156;
inline constexpr size_t kEng519GapSize = 150;
inline constexpr size_t kEng51xTailGapSize = 24 + 76;
inline constexpr size_t kEng51xAfterToolsSize = 2 + 8;
constexpr size_t Eng51xFixedSize(size_t gap) { return kEng51xIdentSize + 24 + gap + kEng51xTailGapSize + 4; }

inline constexpr size_t kEng518BlockHeadSize = 8;   // then uint16 point count
inline constexpr size_t kEng519BlockHeadSize = 26;  // then uint16, uint32 data length
inline constexpr size_t kEng51xExtraSize = 4;       // type-2 block extra bytes
inline constexpr size_t kPointSize = 12;

// Eng520: 258-byte identification block with the tool count at byte 254.
inline constexpr size_t kEng520IdentSize = 258;
inline constexpr size_t kEng520ToolCountAt = 254;
inline constexpr size_t kEng520AfterToolsSize = 2 + 2 + 4 + 4 * 12 + 8;
inline constexpr size_t kEng520BlockHeadSize = 69;
// A path block that starts no further than this from where the tool stands,
// in X and in Y (mm), goes on from there; any other start gets the moves
// between blocks (lift, traverse, plunge). The run's segment stream, the
// pre-scan that counts its moves and the conversion to text all use it.
inline constexpr float kEng520JoinTolerance = 0.001f;

// Operand count of a record code of the Eng520 body, or -1 for a code
// without meaning.
int Eng520OperandCount(uint8_t code);
// Moves the position x, y, z by one record (operands as stored, Z-type ones
// negated here). Returns the record's move kind; for arcs and circles the
// absolute centre goes to centre (lines leave it at 0).
int32_t ApplyEng520Record(uint8_t code, const float* ops, float pos[3], double centre[3]);
// Whether a record's operands may be handed on from the position x, y, z:
// end points usable coordinates, centres numbers, and an arc or circle
// within travel wherever it goes (ArcStaysWithin). The second operand of
// 0x50 and the one of 0xB0 are never read.
bool IsUsableEng520Record(uint8_t code, const float* ops, float x, float y, float z);
// Operand count as the descrambling walk takes it: codes below 8 count the
// set bits of their low three bits (0 included); the others as above.
int Eng520WalkCount(uint8_t code);

// Mask pair of the scramble methods 5 to 9 (the Eng520 block descrambling and
// the Eng550 block key). False for another method.
struct MaskPair {
  uint8_t first = 0;
  uint8_t second = 0;
};
bool DeriveMasks(int method, uint8_t k1, uint8_t k2, MaskPair* out);

// Undoes the scramble of an Eng520 block in place. kEngNoError, or
// kEngErrData for a code without meaning or a record cut off by the end of
// the data in a record walk.
int Descramble(int method, uint8_t k1, uint8_t k2, uint8_t* data, size_t size);

// The constants of the mask derivation, exposed for the test-side writer.
inline constexpr uint8_t kMask5First = 0x5A, kMask5Second = 0xC3;
inline constexpr uint8_t kMask6First = 0x3E, kMask6Second = 0x97;
inline constexpr uint8_t kMask7OffsetFirst = 0x1D, kMask7OffsetSecond = 0x6B;
inline constexpr std::array<uint8_t, 8> kMask8Bits = {0x10, 0x02, 0x80, 0x08, 0x01, 0x40, 0x04, 0x20};

constexpr std::array<uint8_t, 256> MakePermutation(uint32_t seed) {
  std::array<uint8_t, 256> p{};
  for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i);
  uint32_t s = seed;
  for (int i = 255; i > 0; --i) {
    s = s * 1664525u + 1013904223u;
    int j = static_cast<int>((s >> 8) % static_cast<uint32_t>(i + 1));
    uint8_t t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
  return p;
}
inline constexpr std::array<uint8_t, 256> kMask7Table = MakePermutation(0x7A3C15E1u);
inline constexpr std::array<uint8_t, 256> kMask9Table = MakePermutation(0x2F9B4D07u);

// ---- Eng550 ----
inline constexpr size_t kEng550IdentSize = 456;
inline constexpr size_t kEng550ToolRecordSize = 120;
inline constexpr size_t kEng550KeySize = 32;
inline constexpr size_t kEng550SealedSize = 634;  // enciphered part + 10 unused bytes
inline constexpr size_t kEng550SealedUsed = 624;  // the enciphered part
inline constexpr size_t kEng550BlockCountAt = 0;
inline constexpr size_t kEng550ExtraLengthAt = 368;
inline constexpr size_t kEng550SwapFirstAt = 376;
inline constexpr size_t kEng550SwapSecondAt = 377;
inline constexpr size_t kEng550BlockHeadSize = 60;

// Block container (the deciphered stored data): four zero bytes, the text
// length T spread over four bytes (least significant first), the CRC-32 of
// the compressed stream (least significant first), the LZMA properties byte,
// then the raw LZMA stream. The positions not listed are filler.
inline constexpr std::array<uint8_t, 4> kContainerZeroAt = {1, 6, 11, 16};
inline constexpr std::array<uint8_t, 4> kContainerLengthAt = {9, 3, 14, 0};
inline constexpr std::array<uint8_t, 4> kContainerCrcAt = {19, 20, 21, 17};
inline constexpr size_t kContainerPropsAt = 18;
inline constexpr size_t kContainerStreamAt = 22;
// The range coder starts with five bytes; a container must hold them.
inline constexpr size_t kContainerMinSize = kContainerStreamAt + 5;
// The properties byte meaning "as the previous block".
inline constexpr uint8_t kLzmaPropsKeep = 45;
// Properties in force before the first block: lc 3, lp 0, pb 2.
inline constexpr uint8_t kLzmaPropsInitial = 2 * 45 + 3;
// The largest text a block may unpack to; a longer one marks a damaged file.
inline constexpr uint32_t kEng550MaxBlockText = 64u << 20;

// Chunks of an Eng550 block that are enciphered: the chunk at 0 when it lies
// within the data, then every chunk c + g further on that ends before the
// end of the data. Calls fn(offset) for each. c = 0: none.
template <class Fn>
void ForEachCipheredChunk(size_t size, size_t chunk, size_t gap, Fn fn) {
  if (chunk == 0 || chunk > size) return;
  fn(size_t{0});
  const size_t step = chunk + gap;
  for (size_t at = step; at < size && size - at > chunk; at += step) fn(at);
}

}  // namespace eng
