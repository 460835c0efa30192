// The "last-modified:" value of an HTTP answer as a date.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

namespace yomi {

// Offset of local time from UTC in seconds. Set once by start-up from
// yomi::TimeZoneOffsetSeconds() before any socket exists; only read afterwards.
extern int64_t g_GMTseconds;

// A date as read from the text: the fields are UTC and are kept as read, out-of-range
// values included (year 0, day 0, hour 25 ...). `offsetHours` is the local offset the
// date is shown in (g_GMTseconds / 3600 at the time of parsing).
struct HttpDate {
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
  double offsetHours = 0;

  // Seconds since 1970-01-01 00:00:00 UTC; out-of-range fields carry over (month 13 is
  // January of the next year, day 0 the last day of the month before, and so on; the
  // calendar is the proleptic Gregorian one with a year 0).
  int64_t SecondsSinceEpoch() const;

  // Normalised calendar fields in UTC (offset 0) or at `offsetHours` (local).
  struct Fields {
    int64_t year, month, day, hour, minute, second;
  };
  Fields Utc() const;
  Fields Local() const;
};

// The month (1-12) of today's date in local time.
int64_t CurrentLocalMonth();

// Reads "Sun, 06 Nov 1994 08:49:37 GMT" by its blank-separated field positions after
// lower-casing; a field that is missing or not a number gives 0, an unknown month name
// gives the month of today's date (from `todayMonth`, the local clock by default).
HttpDate MG_GetGMT_Date(std::string_view text);
HttpDate MG_GetGMT_Date(std::string_view text, const std::function<int64_t()>& todayMonth);

}  // namespace yomi
