#pragma once
// The simulation's reader of "Eng520" programs: hands on ready motion
// segments with the moves between blocks inserted, starting at a chosen
// segment or at a stored breakpoint, optionally only the paths of one tool,
// rotated or mirrored, with feed and spindle speed filled.
//
// Use: Init, GetExtent, SetTransform, NextTransformedSegment until it returns
// false (GetError() says whether that was the end or a failure), Close.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "interp/engfile.h"
#include "interp/engformat.h"
#include "interp/engheader.h"

// The run settings the stream needs: the fields of the 272-byte run-start
// block that the run controller sends to the driver. The run controller fills
// them from the parameter store; the parameter each usually comes from is
// named.
struct EngRunSettings {
  int32_t startLine = 0;           // block offset 0xcc; 0 or 1: from the first segment
  int32_t endLine = 2147483647;    // 0xd0
  float defaultSpindle_rpm = 0;    // 0xd4, parameter 31501 (r/min)
  float defaultFeed_mm_min = 0;    // 0xd8, parameter 12007 (mm/min)
  bool useDefaultSpindle = false;  // 0xdc
  bool useDefaultFeed = false;     // 0xdd
  float safeHeight_mm = 10.0f;     // 0xe0, parameter 12005 (mm)
  float rapidSpeed_mm_min = 0;     // 0xe4, G00 speed (mm/min), parameter 12006
  bool singleTool = false;         // 0xe8 (1: only the paths of one tool)
  uint32_t chosenTool = 0;         // 0xec

  // Takes the fields from a run-start block's bytes (at least 0xf0 of them).
  static EngRunSettings FromRunBlock(const uint8_t* block, size_t size);
};

// Where a resumed run starts: the index, line and file offset of a
// breakpoint record (index 0 or offset 0: from the first block).
struct EngResumePoint {
  int32_t index = 0;
  int32_t line = 0;
  int32_t fileOffset = 0;
};

// One segment, the leading fields of a planner entry.
struct EngSegment {
  int32_t kind = kMoveLine;
  double x = 0, y = 0, z = 0;
  double cx = 0, cy = 0, cz = 0;  // written for arcs only
  int32_t line = 0;
  float spindle = 0;
  double feed = 0;  // mm/s
  int32_t tool = 1;
};

class CProgSegmentStream {
 public:
  CProgSegmentStream() = default;
  virtual ~CProgSegmentStream() = default;
  CProgSegmentStream(const CProgSegmentStream&) = delete;
  CProgSegmentStream& operator=(const CProgSegmentStream&) = delete;

  // Opens the program, passes the protection gate and reads the header.
  // False: GetError() is kEngErrOpen, kEngErrRead (GateFailed() tells a
  // wrong password), kEngErrMemory or kEngErrData (an extent that is not a
  // number).
  bool Init(const EngRunSettings& run, std::string_view cePath, const EngPassword& password,
            const EngResumePoint& resume = {});
  // angle in whole degrees (1..360 rotate), sense 0 counter-clockwise, else
  // clockwise; mirror 0 none, 1 Y negated, 2 X negated.
  void SetTransform(int angle, int sense, int mirror);
  void GetExtent(float out[6]) const;
  // A block start or a record operand beyond the coordinate limit, or a
  // feed that is not a number, ends the stream with kEngErrData.
  bool NextTransformedSegment(EngSegment* out);
  bool Close();

  int GetError() const { return m_error; }
  int GetErrorLine() const { return m_errorLine; }
  bool GateFailed() const { return m_gateFailed; }
  int GetSegmentCount() const { return m_counter; }

 private:
  struct Raw {
    int32_t kind = kMoveLine;
    double end[3] = {0, 0, 0};
    double centre[3] = {0, 0, 0};
    int32_t line = 0;
  };
  bool NextSegment(Raw* out);
  bool NextRecord(Raw* out);
  void EmitTransition(Raw* out);
  bool ReadBlock();
  bool ReadBlockData();
  bool Fail(int error);
  void EndBlock();

  CEngFile m_file;
  EngRunSettings m_run;
  EngResumePoint m_resume;
  int m_angle = 0, m_sense = 1, m_mirror = 0;
  int m_blocksSeen = 0;
  float m_x = 0, m_y = 0, m_z = 10.0f;
  EngHeaderInfo m_header;
  Eng520BlockHead m_head;
  std::vector<uint8_t> m_data;
  size_t m_offset = 0;
  float m_startX = 0, m_startY = 0, m_startZ = 0;
  int m_transition = 0;
  int m_tool = 1, m_prevTool = 1;
  int32_t m_spindle = 0;
  float m_feed = 0;
  int m_error = kEngNoError;
  int m_errorLine = 0;
  bool m_gateFailed = false;
  int m_counter = 0;
  int m_startState = 0;  // 0 none, 1 rapid pending, 2 saved segment pending
  Raw m_saved{};
  bool m_firstBlock = true;
};
