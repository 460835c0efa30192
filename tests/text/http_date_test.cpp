/*
 * Checks that MG_GetGMT_Date reads date fields from header text by their position among the
 * pieces, and that HttpDate turns those fields into an epoch instant, a UTC view and a local view
 * shifted by the global g_GMTseconds. A month name that is not recognised comes from a callback;
 * most tests pass July so that such cases expect 7 whatever the clock says. The fixture saves
 * g_GMTseconds before each test and restores it after, because UtcInstantAndLocalView changes that
 * global and later tests must not see its value.
 */
#include <gtest/gtest.h>

#include "text/http_date.h"

namespace yomi {
namespace {

class HttpDateTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = g_GMTseconds; }
  void TearDown() override { g_GMTseconds = saved_; }
  // A fixed month callback, so a date without a known month name deterministically gets month 7.
  static int64_t July() { return 7; }
  int64_t saved_ = 0;
};

struct Want {
  int64_t year, month, day, hour, minute, second;
};

void ExpectFields(const HttpDate& d, Want w, const char* text) {
  EXPECT_EQ(d.year, w.year) << text;
  EXPECT_EQ(d.month, w.month) << text;
  EXPECT_EQ(d.day, w.day) << text;
  EXPECT_EQ(d.hour, w.hour) << text;
  EXPECT_EQ(d.minute, w.minute) << text;
  EXPECT_EQ(d.second, w.second) << text;
}

TEST_F(HttpDateTest, ReadsFieldsByPosition) {
  // The expectations show that fields are taken by position, not by format. In "Sun Nov  6
  // 08:49:37 1994" the day slot holds "Nov" (day 0), the empty piece between the two spaces gives
  // no month (July), and "6" lands in the year. In the last case, numbers too large for int64
  // saturate to INT64_MAX, and hour 25, minute 61 and second -5 are kept without range checks.
  const std::pair<const char*, Want> cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", {1994, 11, 6, 8, 49, 37}},
      {"SUN, 06 NOV 1994 08:49:37 GMT", {1994, 11, 6, 8, 49, 37}},
      {"Sun, 06 Foo 1994 08:49:37 GMT", {1994, 7, 6, 8, 49, 37}},
      {"Sunday, 06-Nov-94 08:49:37 GMT", {0, 7, 6, 0, 0, 0}},
      {"Sun Nov  6 08:49:37 1994", {6, 7, 0, 8, 49, 37}},
      {"", {0, 7, 0, 0, 0, 0}},
      {"x 1e30 dec 99999999999999999999 25:61:-5", {INT64_MAX, 12, INT64_MAX, 25, 61, -5}},
  };
  for (const auto& [text, want] : cases) ExpectFields(MG_GetGMT_Date(text, July), want, text);
}

TEST_F(HttpDateTest, UtcInstantAndLocalView) {
  // 32400 s is 9 h, so offsetHours is 9.0 and the local hour is 8 + 9 = 17; the instant 784111777
  // itself does not depend on the offset.
  g_GMTseconds = 32400;
  HttpDate d = MG_GetGMT_Date("Sun, 06 Nov 1994 08:49:37 GMT", July);
  EXPECT_EQ(d.SecondsSinceEpoch(), 784111777);
  EXPECT_DOUBLE_EQ(d.offsetHours, 9.0);
  HttpDate::Fields local = d.Local();
  EXPECT_EQ(local.year, 1994);
  EXPECT_EQ(local.month, 11);
  EXPECT_EQ(local.day, 6);
  EXPECT_EQ(local.hour, 17);
  EXPECT_EQ(local.minute, 49);
  EXPECT_EQ(local.second, 37);

  g_GMTseconds = 0;
  HttpDate z = MG_GetGMT_Date("Sun, 06 Nov 1994 08:49:37 GMT", July);
  EXPECT_EQ(z.Local().hour, 8);
  // 19800 s is 5.5 h: the local minute is 49 + 30 = 79, which carries to minute 19 of the next
  // hour.
  g_GMTseconds = 19800;
  EXPECT_DOUBLE_EQ(MG_GetGMT_Date("Sun, 06 Nov 1994 08:49:37 GMT", July).offsetHours, 5.5);
  EXPECT_EQ(MG_GetGMT_Date("Sun, 06 Nov 1994 08:49:37 GMT", July).Local().minute, 19);
}

TEST_F(HttpDateTest, OutOfRangeFieldsCarryOver) {
  HttpDate d;
  // Fields are normalised on conversion: month 13 of 1994 becomes January 1995, day 0 becomes the
  // last day of the month before, and hour 24 moves to the next day.
  d.year = 1994, d.month = 13, d.day = 0, d.hour = 24, d.minute = 0, d.second = 0;
  HttpDate::Fields f = d.Utc();  // day 0 of January 1995 is 31 Dec 1994, hour 24 the next day
  EXPECT_EQ(f.year, 1995);
  EXPECT_EQ(f.month, 1);
  EXPECT_EQ(f.day, 1);
  EXPECT_EQ(f.hour, 0);
  HttpDate huge;
  huge.year = INT64_MAX, huge.day = INT64_MAX, huge.second = INT64_MIN;
  (void)huge.SecondsSinceEpoch();  // saturates, does not overflow
  (void)huge.Utc();
  (void)huge.Local();
  // A default HttpDate with every field zero lies before 1970, so its epoch seconds are negative.
  HttpDate y0;  // year 0, month 0, day 0
  EXPECT_LT(y0.SecondsSinceEpoch(), 0);
}

TEST_F(HttpDateTest, UnknownMonthUsesTheClock) {
  // Without a callback, an unknown month name comes from CurrentLocalMonth.
  EXPECT_EQ(MG_GetGMT_Date("Sun, 06 Foo 1994 08:49:37 GMT").month, CurrentLocalMonth());
  EXPECT_EQ(MG_GetGMT_Date("Sun, 06 Foo 1994 08:49:37 GMT", [] { return int64_t{3}; }).month, 3);
}

}  // namespace
}  // namespace yomi
