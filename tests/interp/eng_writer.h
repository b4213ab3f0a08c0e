#pragma once
// Test-side writer of the four .eng variants: builds program files from
// blocks of moves with the format constants the readers use, so that every
// reader is tested on files the tests make. Header-only so that the
// benchmark can build its large files with it too.

#include <openssl/evp.h>
#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "interp/engformat.h"

namespace engw {

using Bytes = std::vector<uint8_t>;
struct P3 {
  float x = 0, y = 0, z = 0;  // machine coordinates: depth is negative Z
};

inline void PutU16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutF32(Bytes& b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutU32(b, u);
}
inline void PutZeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }
// A point as stored: Z negated.
inline void PutPoint(Bytes& b, P3 p) {
  PutF32(b, p.x);
  PutF32(b, p.y);
  PutF32(b, -p.z);
}

// The protection header in front of a program.
inline Bytes Protect(const Bytes& program, const EngPassword& pw) {
  Bytes out;
  out.reserve(eng::kProtectHeaderSize + program.size());
  for (char c : eng::kProtectMagic) out.push_back(uint8_t(c));
  for (uint8_t c : pw) out.push_back(c);
  out.insert(out.end(), program.begin(), program.end());
  return out;
}

// An identification block of the given size naming a variant.
inline Bytes Ident(size_t size, EngVariant v) {
  Bytes b(size, 0);
  for (size_t i = 0x20; i < size; ++i) b[i] = uint8_t(i * 7);  // filler the readers skip
  switch (v) {
    case kEng518: b[0x15] = 3; break;
    case kEng519: b[0x15] = 4; break;
    case kEng520:
      b[0x15] = 5;
      b[0x14] = 2;
      break;
    case kEng550:
      b[0x15] = 5;
      b[0x14] = 6;
      break;
    default: break;
  }
  b[0x16] = b[0x17] = 0;
  return b;
}

inline void PutTool84(Bytes& b, const std::string& text) {
  Bytes r(eng::kToolRecordSize, 0);
  std::memcpy(r.data(), text.data(), std::min(text.size(), eng::kToolInfoSize));
  b.insert(b.end(), r.begin(), r.end());
}

// ---- Eng518 / Eng519 ----
struct Header51x {
  std::array<float, 6> extent{};  // X min, Y min, Z min, X max, Y max, Z max (machine Z)
  std::vector<std::string> tools;
};

inline Bytes Header51xBytes(const Header51x& h, EngVariant v, size_t blockCount) {
  Bytes b = Ident(eng::kEng51xIdentSize, v);
  for (int i = 0; i < 6; ++i) PutF32(b, (i == 2 || i == 5) ? -h.extent[i] : h.extent[i]);
  PutZeros(b, (v == kEng518 ? eng::kEng518GapSize : eng::kEng519GapSize) + eng::kEng51xTailGapSize);
  PutU16(b, uint16_t(h.tools.size()));
  PutZeros(b, 2);
  for (const auto& t : h.tools) PutTool84(b, t);
  PutU16(b, uint16_t(blockCount));
  PutZeros(b, 8);
  return b;
}

struct Block518 {
  uint8_t type = 1;
  uint8_t toolIndex = 0;
  std::vector<P3> points;
};
inline Bytes WriteEng518(const Header51x& h, const std::vector<Block518>& blocks) {
  Bytes b = Header51xBytes(h, kEng518, blocks.size());
  for (const auto& k : blocks) {
    Bytes head(eng::kEng518BlockHeadSize, 0);
    head[0] = k.type;
    head[2] = k.toolIndex;
    b.insert(b.end(), head.begin(), head.end());
    PutU16(b, uint16_t(k.points.size()));
    if (k.type == 2) PutU32(b, 0xDEADBEEF);
    for (const auto& p : k.points) PutPoint(b, p);
  }
  return b;
}

// Eng519 coded records (type-1 blocks).
inline void Line519(Bytes& d, P3 p) {
  d.push_back('L');
  PutPoint(d, p);
}
inline void Arc519(Bytes& d, char letter, P3 end, P3 centre) {
  d.push_back('A');
  d.push_back(uint8_t(letter));
  PutPoint(d, end);
  PutPoint(d, centre);
  PutF32(d, 0.5f);
}
inline void Circle519(Bytes& d, char letter, P3 centre) {
  d.push_back('C');
  d.push_back(uint8_t(letter));
  PutPoint(d, centre);
}
struct Block519 {
  uint8_t type = 1;  // 1 coded, 2 points
  uint8_t toolIndex = 0;
  P3 start;    // type 1: the block's first point
  Bytes data;  // records (type 1) or points (PutPoint)
};
inline Bytes WriteEng519(const Header51x& h, const std::vector<Block519>& blocks) {
  Bytes b = Header51xBytes(h, kEng519, blocks.size());
  for (const auto& k : blocks) {
    Bytes head(eng::kEng519BlockHeadSize, 0);
    head[0] = k.type;
    head[2] = k.toolIndex;
    b.insert(b.end(), head.begin(), head.end());
    PutU16(b, 0);
    PutU32(b, uint32_t(k.data.size() + (k.type == 1 ? eng::kPointSize : 0)));
    if (k.type == 1) PutPoint(b, k.start);
    if (k.type == 2) PutU32(b, 0);
    b.insert(b.end(), k.data.begin(), k.data.end());
  }
  return b;
}

// ---- Eng520 ----
// A record with its operands as stored (Z-type operands already negated).
inline void Rec520(Bytes& d, uint8_t code, std::initializer_list<float> ops) {
  d.push_back(code);
  for (float f : ops) PutF32(d, f);
}

// The inverse of the readers' descrambling.
inline void Scramble(int method, uint8_t k1, uint8_t k2, Bytes& d) {
  if (method == 2) {
    size_t at = 0;
    while (at < d.size()) {
      const uint8_t code = d[at];
      const size_t n = 4 * size_t(eng::Eng520WalkCount(code));
      for (size_t j = 0; j < n; ++j) d[at + 1 + j] ^= code;
      d[at] ^= k1;
      at += 1 + n;
    }
  } else if (method == 4) {
    const unsigned r = k1 % 8u;
    if (r)
      for (auto& c : d) c = uint8_t((c << r) | (c >> (8 - r)));
  } else {
    // The other methods undo themselves.
    if (eng::Descramble(method, k1, k2, d.data(), d.size()) != kEngNoError)
      throw std::runtime_error("record walk failed");
  }
}

struct Block520 {
  uint16_t toolIndex = 0;
  int32_t spindle = 12000;
  float feed = 20.0f;
  P3 start;
  std::string name = "path";
  Bytes records;  // plain records
  uint8_t method = 0, k1 = 0, k2 = 0;
};
struct Header520 {
  P3 min, max;
  std::vector<std::string> tools;
};
inline Bytes WriteEng520(const Header520& h, const std::vector<Block520>& blocks) {
  Bytes b = Ident(eng::kEng520IdentSize, kEng520);
  b[eng::kEng520ToolCountAt] = uint8_t(h.tools.size());
  for (const auto& t : h.tools) PutTool84(b, t);
  PutU16(b, uint16_t(blocks.size()));
  PutZeros(b, 2 + 4);
  PutPoint(b, h.min);
  PutPoint(b, h.max);
  PutPoint(b, {});
  PutPoint(b, {});
  PutZeros(b, 8);
  for (const auto& k : blocks) {
    Bytes head(eng::kEng520BlockHeadSize, 0);
    eng::StoreU16(&head[2], k.toolIndex);
    eng::StoreU32(&head[4], uint32_t(k.spindle));
    eng::StoreF32(&head[8], k.feed);
    eng::StoreF32(&head[20], k.start.x);
    eng::StoreF32(&head[24], k.start.y);
    eng::StoreF32(&head[28], -k.start.z);
    eng::StoreU32(&head[56], uint32_t(k.records.size()));
    head[64] = k.method;
    head[66] = k.k1;
    head[67] = k.k2;
    head[68] = uint8_t(k.name.size());
    b.insert(b.end(), head.begin(), head.end());
    b.insert(b.end(), k.name.begin(), k.name.end());
    b.push_back(0);
    Bytes data = k.records;
    Scramble(k.method, k.k1, k.k2, data);
    b.insert(b.end(), data.begin(), data.end());
  }
  return b;
}

// ---- Eng550 ----
struct Block550 {
  std::string text;     // plain G-code text
  uint16_t method = 5;  // mask method 5..9
  uint8_t mask1 = 0x11, mask2 = 0x22;
  uint16_t keyLength = 32;  // 16, 24, 32; other values: not enciphered
  uint16_t chunk = 64, gap = 32;
  uint8_t props = eng::kLzmaPropsInitial;  // the container's properties byte
  int streamProps = -1;                    // compress with other properties than it names
  std::array<uint8_t, 32> key{};
};
struct Tool550 {
  int16_t number = 1;
  std::string text;
};
struct Program550 {
  std::vector<Tool550> tools;
  uint8_t swapFirst = '2', swapSecond = '7';
  uint32_t extraLength = 5;
  std::vector<Block550> blocks;
};

inline void AesEncrypt(const uint8_t* key, size_t keyLength, uint8_t* data, size_t size) {
  const EVP_CIPHER* c = keyLength == 16   ? EVP_aes_128_ecb()
                        : keyLength == 24 ? EVP_aes_192_ecb()
                                          : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, c, nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int out = 0;
  size -= size % 16;
  if (size) EVP_EncryptUpdate(ctx, data, &out, data, int(size));
  EVP_CIPHER_CTX_free(ctx);
}

// One encoder per thread, set up again for every stream: that keeps its
// tables, where a fresh one maps and clears them each time (the Eng550 fuzz
// target encodes every input). Same options, same bytes.
inline Bytes LzmaRaw(const std::string& text, uint8_t props) {
  struct Encoder {
    lzma_stream s = LZMA_STREAM_INIT;
    ~Encoder() { lzma_end(&s); }
  };
  thread_local Encoder encoder;
  lzma_options_lzma o;
  lzma_lzma_preset(&o, 1);
  o.dict_size = uint32_t(std::max<size_t>(LZMA_DICT_SIZE_MIN, std::min<size_t>(text.size(), o.dict_size)));
  o.lc = props % 45;
  o.lp = 0;
  o.pb = props / 45;
  const lzma_filter f[2] = {{LZMA_FILTER_LZMA1, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes out(text.size() + text.size() / 2 + 1024);
  lzma_stream& s = encoder.s;
  if (lzma_raw_encoder(&s, f) != LZMA_OK) throw std::runtime_error("lzma");
  s.next_in = reinterpret_cast<const uint8_t*>(text.data());
  s.avail_in = text.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  lzma_ret r = LZMA_OK;
  while (r == LZMA_OK && s.avail_out > 0) r = lzma_code(&s, LZMA_FINISH);
  if (r != LZMA_STREAM_END) throw std::runtime_error("lzma");
  out.resize(out.size() - s.avail_out);
  return out;
}

// The stored data of a block: its container, enciphered.
inline Bytes SealBlock(const Block550& k, uint8_t effectiveProps, uint8_t swapFirst, uint8_t swapSecond) {
  std::string text = k.text;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '.') continue;
    if (uint8_t(text[i + 1]) == swapFirst)
      text[i + 1] = char(swapSecond);
    else if (uint8_t(text[i + 1]) == swapSecond)
      text[i + 1] = char(swapFirst);
  }
  const Bytes stream = LzmaRaw(text, effectiveProps);
  Bytes c(eng::kContainerStreamAt, 0xA5);
  const uint32_t crc = CCrc32::Of(stream.data(), stream.size());
  for (int i = 0; i < 4; ++i) {
    c[eng::kContainerZeroAt[i]] = 0;
    c[eng::kContainerLengthAt[i]] = uint8_t(text.size() >> (8 * i));
    c[eng::kContainerCrcAt[i]] = uint8_t(crc >> (8 * i));
  }
  c[eng::kContainerPropsAt] = k.props;
  c.insert(c.end(), stream.begin(), stream.end());
  if (k.keyLength == 16 || k.keyLength == 24 || k.keyLength == 32) {
    eng::MaskPair m;
    eng::DeriveMasks(k.method, k.mask1, k.mask2, &m);
    uint8_t key[32];
    for (int i = 0; i < 32; ++i) key[i] = k.key[i] ^ (i % 2 == 0 ? m.first : m.second);
    eng::ForEachCipheredChunk(c.size(), k.chunk, k.gap,
                              [&](size_t at) { AesEncrypt(key, k.keyLength, c.data() + at, k.chunk); });
  }
  return c;
}

inline Bytes BlockHead550(const Block550& k, uint32_t stored, uint32_t textSize) {
  Bytes h(eng::kEng550BlockHeadSize, 0);
  eng::StoreU32(&h[0], stored);
  eng::StoreU32(&h[4], textSize);
  eng::StoreU16(&h[12], k.method);
  h[14] = k.mask1;
  h[15] = k.mask2;
  eng::StoreU16(&h[16], k.keyLength);
  std::memcpy(&h[18], k.key.data(), 32);
  eng::StoreU16(&h[52], k.chunk);
  eng::StoreU16(&h[54], k.gap);
  return h;
}

// The header of a program of blockCount blocks (tools, key, sealed part,
// extra area).
inline Bytes Header550(const Program550& p, uint32_t blockCount) {
  Bytes b = Ident(eng::kEng550IdentSize, kEng550);
  PutU16(b, uint16_t(p.tools.size()));
  for (const auto& t : p.tools) {
    Bytes r(eng::kEng550ToolRecordSize, 0);
    eng::StoreU16(&r[0], uint16_t(t.number));
    std::memcpy(&r[4], t.text.data(), std::min<size_t>(t.text.size(), 115));
    b.insert(b.end(), r.begin(), r.end());
  }
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = uint8_t(0x30 + 3 * i);
  b.insert(b.end(), key, key + 32);
  Bytes part(eng::kEng550SealedSize, 0);
  eng::StoreU32(&part[eng::kEng550BlockCountAt], blockCount);
  eng::StoreU32(&part[eng::kEng550ExtraLengthAt], p.extraLength);
  part[eng::kEng550SwapFirstAt] = p.swapFirst;
  part[eng::kEng550SwapSecondAt] = p.swapSecond;
  AesEncrypt(key, 32, part.data(), eng::kEng550SealedUsed);
  b.insert(b.end(), part.begin(), part.end());
  PutZeros(b, p.extraLength);
  return b;
}

// One block, head and stored data, appended; props carries the properties
// in force from block to block.
inline void AppendBlock550(Bytes& b, const Program550& p, const Block550& k, uint8_t& props) {
  if (k.props != eng::kLzmaPropsKeep) props = k.props;
  const Bytes sealed = SealBlock(k, k.streamProps >= 0 ? uint8_t(k.streamProps) : props, p.swapFirst, p.swapSecond);
  const Bytes head = BlockHead550(k, uint32_t(sealed.size()), uint32_t(k.text.size()));
  b.insert(b.end(), head.begin(), head.end());
  b.insert(b.end(), sealed.begin(), sealed.end());
}

inline Bytes WriteEng550(const Program550& p) {
  Bytes b = Header550(p, uint32_t(p.blocks.size()));
  uint8_t props = eng::kLzmaPropsInitial;
  for (const auto& k : p.blocks) AppendBlock550(b, p, k, props);
  return b;
}

inline void WriteHostFile(const std::string& hostPath, const Bytes& b) {
  std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace engw
