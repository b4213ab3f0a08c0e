#pragma once
// Which driver setting each machine parameter feeds, written once for the
// two that send them: the parameter download, in its order, and a value
// dialog, for what its accepted entry touches.

class CSysParam;

// Sends the driver setting that parameter `number` feeds, with every value
// that setting takes from `params`, so any number of a setting made of
// several sends the whole of it:
//   16500..16503, 12019  record 0x8f
//   12504..12506         the maximum speed of axis 1..3
//   12516                the smoothing time
//   12017, 12018         the idle acceleration, the idle jerk
//   12004                the interpolation mode
//   31500, 31506         the spindle value (31506 x 31500)
//   71007                the hand-wheel direction
//   71000, 71001         the hand-wheel guide ratio 71000 / 71001; nothing
//                        while the denominator is 0 (a restored backup may
//                        hold it), never an infinite ratio
//   22504                the rotary diameter
//   21506..21511         the travel limits of axis 1..3 (lower 21506 + i,
//                        upper 21509 + i)
//   11500..11502         the jog direction mask
//   12009, 12010         the Z axis's plunge and lift speeds, as a pair
//   61001                the tool table's pairs (command 0x98)
// Any other number sends nothing.
void SendParameterSetting(const CSysParam& params, int number);

// The tool pairs of the tools in use (command 0x98).
void SendToolPairs(const CSysParam& params);
// The X, Y, Z offsets of the tools in use (command 0xaa).
void SendPointListToDriver(const CSysParam& params);

// The file-protection digits as they stand (g_filePassword): the driver
// checks protected programs against them.
void SendFilePassword();
