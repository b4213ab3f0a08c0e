// libFuzzer target: any bytes as one of the state files the controller
// reads back at start-up (the first byte picks which), read by its reader.
// What a reader hands on must be usable: coordinates finite, the work
// system within G54..G59, counts within their limits, a cycle's values
// within what its page shows; a saved origin reads back as written, and so
// does a value set in the registry file.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/cycles.h"
#include "control/statefiles.h"
#include "common/crc32.h"
#include "common/datapaths.h"
#include "interp/progrecords.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"

namespace {

// The order is part of the input format: the first byte modulo kFiles picks the reader, so a value
// put in between shifts what stored inputs mean. kFiles has to stay last, as it is also the end of
// the seed loop.
enum File : uint8_t {
  kCoordinate,
  kWorkOffsets,
  kToolOrigins,
  kCurrentFile,
  kNetSettings,
  kToolIndex,
  kBreakIndex,
  kCycles,
  kRegistry,
  kFiles
};

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no choice of file, and size - 1 below would wrap around to a
  // huge length.
  if (size == 0) return 0;
  const std::string path = "\\state.ini";
  if (!fuzzfile::Write(path, data + 1, size - 1)) return 0;
  // With nine files, byte 11 gives 11 % 9 = 2, the tool origins. Where a reader can refuse the
  // bytes, refusing them passes and only accepted values are checked.
  switch (data[0] % kFiles) {
    case kCoordinate: {
      CoordinateFile c;
      if (ReadCoordinateFile(path, &c))
        Check(Finite(c.workOrigin, 3) && Finite(c.activeOffset, 3) && Finite(c.zHeadOffset, 7));
      break;
    }
    case kWorkOffsets: {
      WorkOffsetFile w;
      if (ReadWorkOffsetFile(path, &w) == WorkOffsetRead::Ok) {
        Check(w.activeWcs >= 54 && w.activeWcs <= 59);
        for (const DrvWorkOffsetRecord& r : w.records)
          Check(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
      }
      break;
    }
    case kToolOrigins: {
      // Slots -1 and kToolOriginSlots lie just outside the range on either side; a reader that
      // accepts one of them fails the check.
      for (int slot = -1; slot <= kToolOriginSlots; ++slot) {
        float xyz[3];
        if (ReadToolOrigin(path, slot, xyz)) Check(slot >= 0 && slot < kToolOriginSlots && Finite(xyz, 3));
      }
      const int slot = static_cast<int>(size % kToolOriginSlots);
      const float saved[3] = {1.5f, -2.25f, static_cast<float>(size)};
      // The write goes over whatever bytes the input left in the file. Exact comparison fits here,
      // because any rounding of size to float happened before the write.
      if (WriteToolOrigin(path, slot, saved)) {
        float back[3];
        Check(ReadToolOrigin(path, slot, back) && back[0] == saved[0] && back[1] == saved[1] && back[2] == saved[2]);
      }
      break;
    }
    case kCurrentFile: {
      CurrentFileRecord r;
      if (ReadCurrentFileRecord(path, &r)) Check(r.path.size() <= 400);  // 100 UTF-16 units at most
      break;
    }
    case kNetSettings: {
      NetSettingsFile n;
      if (ReadNetSettingsFile(path, &n)) Check(n.machineName.size() <= 200 && n.serverAddress.size() <= 200);
      break;
    }
    case kToolIndex: {
      int stored = 0;
      std::vector<ToolIndexEntry> entries;
      // stored is the count the file claims and may exceed what was read, so the two need not be
      // equal; entries without a positive count are an error.
      if (ReadToolIndexFile(path, &stored, &entries))
        Check(entries.size() <= static_cast<size_t>(kMaxToolEntries) && (stored > 0 || entries.empty()));
      break;
    }
    case kBreakIndex: {
      std::vector<BreakpointRecord> records;
      // The records cannot hold more bytes than the input had; size still counts the selector
      // byte, which makes the bound one byte loose.
      if (ReadBreakFile(path, &records)) Check(records.size() * sizeof(BreakpointRecord) <= size);
      break;
    }
    case kCycles: {
      plat::CreateDirectories("\\硬盘2");
      if (!fuzzfile::Write(GetProcessCoordPath(), data + 1, size - 1)) break;
      for (int k = 0; k < kCycleCount; ++k) {
        const CycleLayout& layout = CycleLayoutOf(static_cast<CycleKind>(k));
        // No result tells whether the file was good, so the record has to be usable even when the
        // bytes are damaged.
        const DrvPatternRecord r = LoadCycleRecord(layout.kind);
        for (const CycleField& f : layout.fields) {
          const float v = CycleValue(r, f.offset);
          Check(std::isfinite(v) && std::fabs(v) < 1000000.0f);
        }
      }
      break;
    }
    case kRegistry: {
      const std::string host = plat::HostPath(path);
      plat::Registry registry(host);
      registry.GetString("Comm\\PCI\\Ethernet\\Parms\\TcpIp", "IpAddress");
      registry.GetNumber("Vantrel\\Passwords", "Developer");
      const std::string value = "设定 " + std::to_string(size);
      if (registry.SetString("Ident", "Name", value) && registry.SetNumber("Ident", "Count", uint32_t(size))) {
        // A second object opens the same file while the first still exists, so the values must be
        // stored by the time the setters return, not only in a destructor.
        plat::Registry again(host);
        Check(again.GetString("Ident", "Name") == value && again.GetNumber("Ident", "Count") == uint32_t(size));
      }
      break;
    }
  }
  return 0;
}

// Each file as its writer stores it (with and without its trailer), damaged
// and zero-filled.
std::vector<FuzzCase> FuzzSeeds() {
  using fuzzcase::Selected;
  // Takes the payload by value, so the caller can still store the bare version. The trailer covers
  // the payload alone.
  auto trailed = [](std::vector<uint8_t> payload) {
    const auto t = MakeCrcTrailer(payload.data(), payload.size());
    payload.insert(payload.end(), t.begin(), t.end());
    return payload;
  };
  // Grows the buffer with zeros when the value ends past it and otherwise overwrites in place;
  // with at == d.size() it appends.
  auto put = [](std::vector<uint8_t>& d, size_t at, const void* v, size_t n) {
    if (d.size() < at + n) d.resize(at + n, 0);
    std::memcpy(d.data() + at, v, n);
  };
  std::vector<FuzzCase> seeds;

  std::vector<uint8_t> coord(kCoordinatePayload, 0);
  const float origin[3] = {10.5f, -3, 0.25f}, nan = std::nanf("");
  put(coord, 4, origin, sizeof origin);
  // The trailer is computed with the NaN in place, so the checksum matches and only a check of the
  // values themselves can catch it.
  put(coord, 24, &nan, 4);
  const int32_t one = 1;
  put(coord, 60, &one, 4);
  seeds.push_back(Selected("Coordinate.ini", kCoordinate, trailed(coord)));
  seeds.push_back(Selected("Coordinate.ini without trailer", kCoordinate, coord));

  std::vector<uint8_t> wcs(kWorkOffsetPayload, 0);
  const uint32_t g56 = 56;
  put(wcs, 0, &g56, 4);
  for (int i = 0; i < 6; ++i) {
    DrvWorkOffsetRecord r{};
    r.system = static_cast<uint32_t>(i + 1);
    r.x = i * 1.5;
    // The infinity lands in the fourth record while the active system is G56, the third: records
    // not in use have to be checked too.
    r.z = i == 3 ? INFINITY : -i;
    put(wcs, 4 + i * sizeof r, &r, sizeof r);
  }
  seeds.push_back(Selected("GCodeSetOff.ini", kWorkOffsets, trailed(wcs)));

  std::vector<uint8_t> origins(16 * kToolOriginSlots, 0);
  for (int i = 0; i < kToolOriginSlots; ++i) put(origins, 16 * i + 4, origin, sizeof origin);
  seeds.push_back(Selected("ToolOrg.ini", kToolOrigins, trailed(origins)));
  // 40 bytes are two slots of 16 and half of the third, so that slot's values break off in the
  // middle. This needs at least three slots.
  seeds.push_back(Selected("ToolOrg.ini without trailer", kToolOrigins, {origins.begin(), origins.begin() + 40}));

  std::vector<uint8_t> current(kCurrentFilePayload, 0);
  const std::string wide = plat::Utf8ToUtf16LEBytes("\\硬盘2\\ProcessFile\\part.nc");
  put(current, 0, wide.data(), wide.size());
  const uint32_t lines = 1234;
  put(current, 200, &lines, 4);
  seeds.push_back(Selected("CurrentFilePath.txt", kCurrentFile, trailed(current)));
  // Each pair of 'A' bytes is the unit U+4141, three bytes in UTF-8, so the path's 100 units make
  // 300 bytes if the reader stops at the field's end.
  std::vector<uint8_t> fullPath(kCurrentFilePayload, 'A');  // no terminator in the field
  seeds.push_back(Selected("CurrentFilePath.txt unterminated", kCurrentFile, trailed(fullPath)));

  std::vector<uint8_t> net(kNetSettingsSize, 0);
  put(net, 0, "M1", 2);
  put(net, 50, std::string(50, '9').data(), 50);  // fills its field
  const uint32_t port = 5000;
  put(net, 252, &port, 4);
  seeds.push_back(Selected("mac_netdata.ini", kNetSettings, net));

  std::vector<uint8_t> tools(1 + 3 * sizeof(ToolIndexEntry), 0);
  tools[0] = 3;
  for (int i = 0; i < 3; ++i) {
    ToolIndexEntry e{};
    std::snprintf(e.text, sizeof e.text, "T%d", i + 1);
    e.tool = i + 1;
    e.line = 10 * i;
    put(tools, 1 + i * sizeof e, &e, sizeof e);
  }
  seeds.push_back(Selected("ToolIndexNum.ini", kToolIndex, trailed(tools)));
  std::vector<uint8_t> manyTools = tools;
  manyTools[0] = 0x7F;  // claims more than it holds
  seeds.push_back(Selected("ToolIndexNum.ini claiming 127", kToolIndex, trailed(manyTools)));

  std::vector<uint8_t> index;
  for (int i = 0; i < 3; ++i) {
    BreakpointRecord r = InitialBreakpointRecord(12000, 1000);
    r.line = 100 * i;
    put(index, index.size(), &r, sizeof r);
  }
  seeds.push_back(Selected("brkfile.ini", kBreakIndex, trailed(index)));

  std::vector<uint8_t> cycles;
  for (int k = 0; k < kCycleCount; ++k) {
    const DrvPatternRecord r = DefaultCycleRecord(static_cast<CycleKind>(k));
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    // Pads with zeros up to the cycle's offset. The offsets must rise with k, as a smaller one
    // would make resize cut off records already placed.
    cycles.resize(size_t(CycleLayoutOf(static_cast<CycleKind>(k)).fileOffset), 0);
    cycles.insert(cycles.end(), b, b + CycleLayoutOf(static_cast<CycleKind>(k)).recordSize);
  }
  seeds.push_back(Selected("ProcessCoord.ini", kCycles, trailed(cycles)));
  std::vector<uint8_t> farCycles = cycles;
  put(farCycles, 8, &nan, 4);
  // Finite, so isfinite alone lets it through; it takes the limit of 1000000 to catch it.
  const float huge = 3e9f;
  put(farCycles, 12, &huge, 4);
  seeds.push_back(Selected("ProcessCoord.ini with values out of range", kCycles, trailed(farCycles)));

  if (fuzzfile::Ready()) {
    const std::string host = plat::HostPath("\\seed-registry.txt");
    {
      // The inner block ends the object's life before the file is read back, so that anything
      // written on destruction is in the seed as well.
      plat::Registry r(host);
      r.SetString("Comm\\PCI\\Ethernet\\Parms\\TcpIp", "IpAddress", "192.168.1.10");
      r.SetNumber("Comm\\PCI\\Ethernet\\Parms\\TcpIp", "EnableDHCP", 0);
      r.SetString("Ident", "Name", "雕刻机 [1]=a\\b");
    }
    std::vector<uint8_t> text;
    if (plat::ReadWholeFile("\\seed-registry.txt", &text))
      seeds.push_back(Selected("registry.txt", kRegistry, text));
  }

  for (uint8_t file = 0; file < kFiles; ++file) {
    seeds.push_back(Selected("zero-filled " + std::to_string(file), file, std::vector<uint8_t>(100, 0)));
    std::vector<uint8_t> damaged = trailed(std::vector<uint8_t>(300, 0x41));
    // Flipped after the trailer was added: 0x41 becomes 0x40 and the checksum no longer fits, as a
    // CRC detects every single-bit error.
    damaged[7] ^= 1;
    seeds.push_back(Selected("damaged " + std::to_string(file), file, damaged));
  }
  return seeds;
}
