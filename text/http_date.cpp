/*
 * Reads an HTTP date from its blank-separated fields into an HttpDate, and converts such a date to
 * seconds since the epoch and back to calendar fields. All field arithmetic runs in 128-bit
 * integers (Wide) and is clamped to int64_t only at the end, so huge values read from the text
 * saturate instead of wrapping. DaysFromCivil and CivilFromSeconds are inverse day counts built on
 * 400-year eras of 146097 days. Utc and Local both pass through SecondsSinceEpoch, which is where
 * out-of-range fields get normalised. g_GMTseconds must be set before MG_GetGMT_Date runs, because
 * each parsed date copies its offset.
 */
#include "text/http_date.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include "platform/str.h"
#include "text/fields.h"

namespace yomi {

int64_t g_GMTseconds = 0;

namespace {

// __int128 is a GCC/Clang extension, and __extension__ keeps pedantic builds quiet. A day count
// from an int64_t year, multiplied by 86400, can exceed 64 bits but fits in 128.
__extension__ typedef __int128 Wide;

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

int64_t Clamp(Wide v) {
  if (v < kMin) return kMin;
  if (v > kMax) return kMax;
  return static_cast<int64_t>(v);
}

// Rounds toward negative infinity where "/" truncates: FloorDiv(-1, 12) is -1, while -1 / 12 is 0.
// `b` must not be zero.
Wide FloorDiv(Wide a, Wide b) {
  Wide q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (with a year 0).
Wide DaysFromCivil(Wide y, Wide m, Wide d) {
  // Counts years from March, so the leap day falls at the end of a year and January and February
  // belong to the year before. Trace for 1970-01-01: y=1969, era=4, yoe=369, mp=10, doy=306,
  // doe=135080, and 4*146097+135080-719468 gives 0.
  y -= m <= 2;
  Wide era = FloorDiv(y, 400);
  Wide yoe = y - era * 400;
  Wide mp = (m + 9) % 12;
  Wide doy = (153 * mp + 2) / 5 + d - 1;
  Wide doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

HttpDate::Fields CivilFromSeconds(int64_t seconds) {
  // Floor division keeps secs within 0..86399 for times before 1970 as well. For example, -1 gives
  // days=-1 and secs=86399, which is 1969-12-31 23:59:59.
  Wide days = FloorDiv(seconds, 86400);
  Wide secs = seconds - days * 86400;
  Wide z = days + 719468;
  Wide era = FloorDiv(z, 146097);
  Wide doe = z - era * 146097;
  Wide yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  Wide y = yoe + era * 400;
  Wide doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  Wide mp = (5 * doy + 2) / 153;
  Wide d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March (0 is March, 10 is January), so this maps it back to 1..12.
  Wide m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  return {Clamp(y), Clamp(m), Clamp(d), Clamp(secs / 3600), Clamp(secs % 3600 / 60), Clamp(secs % 60)};
}

int64_t MonthNumber(std::string_view name) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int64_t k = 0; k < 12; ++k)
    if (name == kMonths[k]) return k + 1;
  return 0;
}

}  // namespace

int64_t HttpDate::SecondsSinceEpoch() const {
  // Month overflow moves whole years; the rest carries through day arithmetic.
  Wide m0 = static_cast<Wide>(month) - 1;
  // Month 13 gives m0=12, which moves one year up with m=1. Month 0 gives m0=-1, which moves one
  // year back with m=12. The day is added as an offset from the 1st, so day 0 lands on the last
  // day of the month before.
  Wide y = static_cast<Wide>(year) + FloorDiv(m0, 12);
  Wide m = m0 - FloorDiv(m0, 12) * 12 + 1;
  Wide days = DaysFromCivil(y, m, 1) + (static_cast<Wide>(day) - 1);
  Wide total = days * 86400 + static_cast<Wide>(hour) * 3600 + static_cast<Wide>(minute) * 60 + second;
  return Clamp(total);
}

HttpDate::Fields HttpDate::Utc() const { return CivilFromSeconds(SecondsSinceEpoch()); }

HttpDate::Fields HttpDate::Local() const {
  // A NaN or infinite offset counts as 0. The shift is capped at ±1e15 seconds so that converting
  // the double to Wide stays defined.
  double shift = std::isfinite(offsetHours) ? std::round(offsetHours * 3600.0) : 0.0;
  if (shift > 1e15) shift = 1e15;
  if (shift < -1e15) shift = -1e15;
  return CivilFromSeconds(Clamp(static_cast<Wide>(SecondsSinceEpoch()) + static_cast<Wide>(shift)));
}

int64_t CurrentLocalMonth() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r is the reentrant POSIX form. tm_mon counts from 0, hence the +1.
  localtime_r(&now, &tm);
  return tm.tm_mon + 1;
}

HttpDate MG_GetGMT_Date(std::string_view text) { return MG_GetGMT_Date(text, CurrentLocalMonth); }

HttpDate MG_GetGMT_Date(std::string_view text, const std::function<int64_t()>& todayMonth) {
  // Lower-casing lets month names match kMonths in any case. The field positions are 1 weekday, 2
  // day, 3 month name, 4 year and 5 the "hh:mm:ss" time.
  const std::string lower = AsciiLower(text);
  const std::string time = MG_nthField(lower, " ", 5);
  HttpDate date;
  date.year = ValInt(MG_nthField(lower, " ", 4));
  date.day = ValInt(MG_nthField(lower, " ", 2));
  date.hour = ValInt(MG_nthField(time, ":", 1));
  date.minute = ValInt(MG_nthField(time, ":", 2));
  date.second = ValInt(MG_nthField(time, ":", 3));
  date.month = MonthNumber(MG_nthField(lower, " ", 3));
  // An empty std::function falls back to the local clock.
  if (date.month == 0) date.month = todayMonth ? todayMonth() : CurrentLocalMonth();
  date.offsetHours = static_cast<double>(g_GMTseconds) / 3600.0;
  return date;
}

}  // namespace yomi
