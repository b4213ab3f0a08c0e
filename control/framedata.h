#pragma once
// The machine state the main frame owns for the life of the process: the
// fields that the monitor, the run controller, the loaders and the worker
// threads share. The window part of the frame derives from this, so the
// logic that works on the state needs no window to be tested.

#include <atomic>
#include <cstdint>
#include <string>

#include "common/sharedstring.h"
#include "driver/drvrecords.h"
#include "params/sysparam.h"

struct FrameData {
  FrameData() = default;
  FrameData(const FrameData&) = delete;
  FrameData& operator=(const FrameData&) = delete;
  virtual ~FrameData() = default;

  CSysParam m_params;  // the numbered machine parameters

  DrvRestartValues m_restartValues{};
  float m_axisPos[10] = {};
  DrvStatusBlock m_driverStatus{};
  int m_nDriverLine = 0;
  uint16_t m_wInputs = 0;
  float m_fActualFeed = 0;
  int m_nToolNo = -1;
  int m_nMotionCode = 0;
  int m_nLastShownLine = 0;
  int m_nSpindleTick = 0, m_nPositionTick = 0, m_nUsbTick = 0;
  int m_runStartTime[3] = {};
  int m_bHandWheel = 0;
  int m_bJogHighSpeed = 0;  // 1: the manual high speed is selected

  // Command enable words (see enablewords.h).
  std::atomic<uint16_t> m_wEnableToolbar{0};
  std::atomic<uint32_t> m_dwEnableMenu{0};
  std::atomic<uint32_t> m_dwEnableTools{0};
  std::atomic<uint32_t> m_dwEnableMachineType{0};

  std::atomic<int> m_nProgramType{0};
  float m_workOrigin[3] = {};
  float m_activeOffset[3] = {};
  float m_zHeadOffset[7] = {};
  float m_recordPoint[2] = {};  // the work-offset dialog's recorded X and Y
  int32_t m_nG00FixedSpeed = 0;
  struct {
    uint32_t header = 54;
    DrvWorkOffsetRecord records[6] = {};
  } m_wcsTable;
  int m_nRangeStart = 0, m_nRangeEnd = 0x7FFFFFFF;
  int m_nProgramLines = 0;
  uint16_t m_wOrientation = 0;
  uint16_t m_wAlarmLatch = 0;
  std::atomic<uint16_t> m_wZHeadMask{0};
  std::atomic<bool> m_bEStopActive{false};
  bool m_bSpindleStarting = false, m_bSpindleRunning = false;
  // Read by the tool-change thread while the monitor writes them.
  std::atomic<bool> m_bSpindleStopping{false}, m_bSpindleOn{false};
  uint16_t m_wSpindleAlarmLatch = 0;
  bool m_bRunFinished = false;
  bool m_bQuietIdle = false;
  bool m_bNextCyclePending = false;
  int m_nCycleWait = 0, m_nCyclesDone = 0;
  int m_nToolMessageCount = 0;
  bool m_bHeadOutputsOn = false;
  bool m_bToolChangePrompt = false;
  int m_nLineRepeat = 0;
  bool m_bFirstMonitorRun = true;
  int m_bFrameCommandBusy = 0;
  int m_bNetConnected = 0;

  std::string m_strToolText;
  // Empty when no program is loaded. Changed on the UI thread; the log's
  // workers (homing, return moves) copy it.
  SharedString m_strProgramPath;
  std::string m_strProgramName;
};
