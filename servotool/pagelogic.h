#pragma once
// What the servo tool's pages compute, without the windows: status values
// and their formatting, alarm and parameter descriptions, the check of an
// edited cell, the grid's key filter and the dialogs' anchor layout.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CDefineCfg;

// Scale factor field of a status record: its first 11 characters read as a
// decimal floating-point number (0 when there is none). Kept in double
// precision: in single precision 3105 × 0.1 would show as 310.500005.
double ParseScaleFactor(std::string_view field);

// A number with six decimals and then its trailing zeros and point removed:
// 12.3, 5, 0, -0.1.
std::string FormatScaled(double value);

// Value cell of a status record: type "INT16S", "INT32S" (low word first),
// "UINT32S" or anything else (unsigned 16 bits), register 0x0800..0x092B,
// times the scale. notAvailable for a register outside the status words.
std::string StatusValueText(const std::string& type, const std::string& registerField, double scale,
                            const std::array<uint16_t, 300>& words, const std::string& notAvailable);

// Alarm edit text for a code: the first alarm record with that code, or the
// code with the texts of record 0 when none matches.
std::string BuildAlarmText(const CDefineCfg& cfg, uint16_t code);

// Description edit text of parameter p (range, unit, factory value, ...).
std::string BuildParamDescription(const CDefineCfg& cfg, int p);

// A parameter whose minimum is below 0 holds a signed 16-bit value: the page
// shows and takes it signed, while the register and a backup file hold its
// unsigned 16 bits.
bool IsSignedRow(std::string_view minField);
// A register value as the page shows it for its row.
int32_t ShownValue(uint16_t registerValue, bool signedRow);

// The value an edited parameter cell stands for: the typed whole number held
// to the row's range [min, max] before anything narrows it, and then to what
// a 16-bit register can carry (-32768 .. 65535). On a signed row a typed
// 32768 .. 65535 is the unsigned form of a negative value (65036 is -500),
// as the cell showed it before the row was known to be signed.
int32_t EditedValue(std::string_view text, std::string_view minField, std::string_view maxField);
// Whether an edited cell's text holds a digit: an emptied cell or a lone
// sign stands for no value at all.
bool IsEditedNumber(std::string_view text);

// The factory value of parameter p as its register value; nullopt when the
// full decimal value lies outside the row's minimum and maximum or outside
// what a 16-bit register holds.
std::optional<uint16_t> FactoryRegisterValue(const CDefineCfg& cfg, int p);

// "P0-05: 12345 (0～2500)": parameter p's code, a value and the row's range,
// for a value the row does not allow.
std::string ValueOutsideRowText(const CDefineCfg& cfg, int p, const std::string& value);

// What keeps a backup's values (registers' unsigned 16 bits) from being
// written to the drive: another count than the table's rows, or a value no
// 16-bit register holds. A value outside its row's range is no fault of the
// file: a drive may hold one, and the restore of its own backup must give
// it back; the page marks such values instead. Empty when the values may be
// written.
std::string BackupValuesFault(const CDefineCfg& cfg, const std::vector<int32_t>& values);

// Keys the numeric grid swallows (Windows virtual-key codes): anything with
// Shift, navigation and editing keys, letters, function keys, the numeric
// pad's operators but its minus, and punctuation. Only whole numbers can be
// typed.
bool IsGridKeySwallowed(unsigned vk, bool shiftDown);

// One entry of a dialog's anchor table: a control's design rectangle, how it
// follows a size change (mode 0..6) and which share of the change applies.
struct QzAnchor {
  int id, x, y, w, h, mode, percent;
};
struct QzRect {
  int x, y, w, h;
  bool operator==(const QzRect&) const = default;
};
// The control's rectangle when the client area is designW+dx by designH+dy;
// false when the entry is skipped (percent outside 0..100).
bool AnchoredRect(const QzAnchor& a, int designW, int designH, int dx, int dy, QzRect* out);
