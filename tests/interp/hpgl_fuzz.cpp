// libFuzzer target: any bytes as a PLT program, parsed statement by
// statement to the end. Nothing may overrun, hang or trip a sanitizer.

#include <cstdint>
#include <string>

#include "interp/hpglparser.h"
#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"
#include "tests/interp/garbled_words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzfile::Write("\\fuzz.plt", data, size)) return 0;

  CHpglParser p;
  if (!p.Open("\\fuzz.plt")) return 0;
  p.Init();
  // Every call takes at least one byte or ends the program.
  for (size_t calls = 0;; ++calls) {
    if (calls > size + 2) __builtin_trap();
    HpglMove move;
    const bool ok = p.ParseStatement(&move);
    if (p.StatementLength() > CHpglParser::kStatementSize) __builtin_trap();
    if (!ok && (p.EndOfFile() || p.LastError() == 302)) break;
  }
  p.Close();
  return 0;
}

std::vector<FuzzCase> FuzzSeeds() {
  using fuzzcase::Bytes;
  std::string garbledStatements = garbled::kHpglBefore;
  for (const char* statement : garbled::kHpgl) garbledStatements += statement;
  garbledStatements += garbled::kHpglAfter;
  return {
      {"garbled numbers", Bytes(garbledStatements)},
      {"empty", {}},
      {"plot", Bytes("IN;SP1;PU0,0;PD100,0,100,100,0,100,0,0;PU;PA200,200;PD250,250;PR10,-10;PD;PU;SP0;\r\n")},
      {"pens and heights", Bytes("IN;SP2;PU100;PD-50;PA0,0;PD10.5,20.25;PU0;PD;PR;SP;IN;")},
      {"lines broken anywhere", Bytes("IN;\r\nSP1;PU 0 , 0;\nPD 10,\r\n 10 ;PA 5,5 ,6,6;\n")},
      {"bad values", Bytes("IN;SP1;PD1e99,2;PD--1,2;PA12345678901234567890123,1;SPX;PU,;PD1,;")},
      {"unknown statements", Bytes("IN;LT;CI50;AA0,0,90;SC;IP;VS10;XX;PU0,0;")},
      {"statement longer than the buffer", Bytes("IN;PD" + std::string(300, '1') + ",1;PU0,0;")},
      {"no terminator", Bytes("IN;SP1;PD10,10")},
  };
}
