/*
 * Maps a parameter number to the driver call it feeds, reading current values from the store at
 * the moment of sending. Settings built from several parameters are gathered in helpers, so the
 * download and a dialog send identical data. The tool senders walk the table up to ToolCount(),
 * and send nothing when it is 0.
 */
#include "control/paramsettings.h"

#include <cstring>

#include "control/feedspeeds.h"
#include "driver/drv.h"
#include "params/download.h"
#include "params/passwords.h"
#include "params/sysparam.h"

namespace {

void SendRecord8F(const CSysParam& p) {
  DrvSendRecord8F(DrvRecord8F{static_cast<uint32_t>(p.GetInt(16500)), static_cast<uint32_t>(p.GetInt(16501)),
                              static_cast<uint32_t>(p.GetInt(16502)), static_cast<uint32_t>(p.GetInt(16503)),
                              static_cast<uint32_t>(p.GetInt(12019))});
}

void SendTravelLimits(const CSysParam& p, int axis) {
  // Both limits travel in one call: axis 2 takes 21507 as lower and 21510 as upper, whichever of
  // them changed.
  DrvSetAxisTravelLimits(axis, p.GetFloat(21506 + axis - 1), p.GetFloat(21509 + axis - 1));
}

}  // namespace

void SendParameterSetting(const CSysParam& p, int number) {
  switch (number) {
    case 16500:
    case 16501:
    case 16502:
    case 16503:
    case 12019: return SendRecord8F(p);
    case 12504:
    case 12505:
    // The axis comes from the number's place in its group: 12505 gives axis 2.
    case 12506: return DrvSetAxisMaxSpeed(number - 12504 + 1, p.GetFloat(number));
    case 12516: return DrvSetSmoothingTime(p.GetFloat(12516));
    case 12017: return DrvSetIdleAccel(p.GetFloat(12017));
    case 12018: return DrvSetIdleJerk(p.GetFloat(12018));
    case 12004: return DrvSetInterpolationMode(static_cast<uint16_t>(p.GetInt(12004)));
    case 31500:
    case 31506: return DrvSetSpindleValue9E(p.GetFloat(31506) * p.GetFloat(31500));
    case 71007: return DrvSetHandwheelDir(static_cast<uint32_t>(p.GetInt(71007)));
    case 71000:
    case 71001:
      // Both are cast before dividing, so 3 and 2 give 1.5 and not the integer 1.
      if (p.GetInt(71001) != 0)
        DrvSetHandwheelGuideRatio(static_cast<float>(p.GetInt(71000)) / static_cast<float>(p.GetInt(71001)));
      return;
    case 22504: return DrvSetRotaryDiameter(p.GetFloat(22504));
    case 21506:
    case 21507:
    case 21508: return SendTravelLimits(p, number - 21506 + 1);
    case 21509:
    case 21510:
    case 21511: return SendTravelLimits(p, number - 21509 + 1);
    case 11500:
    case 11501:
    case 11502: return DrvSetJogDirMask(JogDirMask(p));
    case 12009:
    case 12010: return SendZLiftAndPlungeSpeeds(p);
    case 61001: return SendToolPairs(p);
    default: return;
  }
}

void SendToolPairs(const CSysParam& p) {
  for (int i = 0; i < p.ToolCount(); ++i) {
    const ToolTableEntry e = p.GetToolEntry(i);
    // Half the difference of the two values: 10 and 4 send 3. The index here starts at 0.
    DrvSendToolPair98(i, e.value72, (e.value64 - e.value68) * 0.5f);
  }
}

void SendPointListToDriver(const CSysParam& p) {
  // Tool numbers start at 1 for this command, while table entries start at 0, hence n - 1.
  for (int n = 1; n <= p.ToolCount(); ++n) {
    const ToolTableEntry e = p.GetToolEntry(n - 1);
    DrvSendToolOffset(n, DrvToolOffsetRecord{e.offsetX, e.offsetY, e.offsetZ, {}});
  }
}

void SendFilePassword() {
  DrvUserPassword digits{};
  // The copy below is bytewise, so a size change on either side must stop the build.
  static_assert(sizeof digits.digits == sizeof g_filePassword);
  std::memcpy(digits.digits, g_filePassword, sizeof g_filePassword);
  DrvSetUserPassword(digits);
}
