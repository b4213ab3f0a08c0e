#pragma once
// "Define.cfg" fixtures written by the tests: UTF-8 text in, the UTF-16LE
// file the tool reads out.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/codepage.h"

inline std::vector<uint8_t> CfgBytes(const std::string& utf8, bool bom = false) {
  const std::string b = std::string(bom ? "\xFF\xFE" : "") + plat::Utf8ToUtf16LEBytes(utf8);
  return std::vector<uint8_t>(b.begin(), b.end());
}

inline void WriteBytes(const std::string& hostPath, const std::vector<uint8_t>& bytes) {
  std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A table of n parameters "P0-<i>" with range 0..10000 and factory value i,
// plus the Show Screen texts the pages use, status records and I/O names.
inline std::string GenericCfgText(int n, bool withIo = true) {
  std::string s = "; test drive\n[<0>]\n";
  for (int i = 0; i < 132; ++i) s += "[T" + std::to_string(i) + "]" + std::to_string(i) + "\n";
  s += "#END\n[<1>]\n#RK1=[remark one]\n#RM0=[function zero]\n#END\n[<2>]\n";
  for (int i = 0; i < n; ++i) {
    std::string idx = std::to_string(i);
    s += "#[" + std::string(i == 1 ? "R" : "W") + "][0][" + idx + "][P0-" + idx + "][Param " + idx +
         "][%RM0%][0][10000][" + idx + "][rpm][%RK1%][note]\n";
  }
  s += "#END\n[<3>]\n"
       "#[INT16S][2048][Speed][1][rpm]\n"
       "#[INT16S][2049][Torque][0.1][%]\n"
       "#[INT32S][2050][Position][1][p]\n"
       "#[UINT16][2058][Alarm][1][]\n"
       "#[INT16S][4000][Outside][1][x]\n"
       "#END\n[<5>]\n#[0][no alarm][-]\n#[12][over current][check the motor\nwiring]\n#END\n";
  if (withIo) {
    s += "[<6>]\n#[0][Enable][1]\n#[1][Clear][1]\n#[2][][1]\n#END\n"
         "[<7>]\n#[0][Ready][1]\n#[1][Alarm][0]\n#END\n";
  }
  return s;
}
