/*
 * Tests the field helpers `MG_nthField` and `MG_countFields`, which split text at a separator
 * string and number the fields from 1.
 */
#include <gtest/gtest.h>

#include "text/fields.h"

namespace yomi {
namespace {

// `n` is the 1-based field number and `want` is the expected field text.
struct FieldCase {
  const char* text;
  const char* sep;
  int64_t n;
  const char* want;
};

// For n of 0 or below the whole text comes back, and past the last field the result is empty.
// Separators are found left to right without overlap, so "aaa" split at "aa" gives "" then "a".
// Matching is case-sensitive, and an empty separator leaves one field, the whole text.
TEST(Fields, NthFieldTable) {
  const FieldCase cases[] = {
      {"a/b/c", "/", 1, "a"},   {"a/b/c", "/", 2, "b"},    {"a/b/c", "/", 3, "c"},
      {"a/b/c", "/", 4, ""},    {"a/b/c", "/", 0, "a/b/c"}, {"a/b/c", "/", -1, "a/b/c"},
      {"a/b/", "/", 3, ""},     {"/a", "/", 1, ""},         {"/a", "/", 2, "a"},
      {"abc", "/", 1, "abc"},   {"abc", "/", 2, ""},        {"", "/", 1, ""},
      {"", "/", 2, ""},         {"aaa", "aa", 1, ""},       {"aaa", "aa", 2, "a"},
      {"aXbxc", "x", 1, "aXb"}, {"aXbxc", "x", 2, "c"},
      {"H: 1\r\nX: 2\r\n\r\nbody\r\n\r\nmore", "\r\n\r\n", 1, "H: 1\r\nX: 2"},
      {"H: 1\r\nX: 2\r\n\r\nbody\r\n\r\nmore", "\r\n\r\n", 2, "body"},
      {"日本/語", "/", 2, "語"},
      {"abc", "", 1, "abc"},    {"abc", "", 2, ""},
      {"a/b", "/", INT64_MAX, ""}, {"a/b", "/", INT64_MIN, "a/b"},
  };
  for (const FieldCase& c : cases)
    EXPECT_EQ(MG_nthField(c.text, c.sep, c.n), c.want) << c.text << " | " << c.sep << " | " << c.n;
}

// The count is always one more than the number of separators found: "" gives 1 and "////" gives 5.
TEST(Fields, CountTable) {
  struct {
    const char* text;
    const char* sep;
    int64_t want;
  } cases[] = {{"a/b/c", "/", 3}, {"a/b/", "/", 3}, {"abc", "/", 1}, {"", "/", 1},
               {"aaa", "aa", 2},  {"aXbxc", "x", 2}, {"abc", "", 1},  {"////", "/", 5}};
  for (const auto& c : cases) EXPECT_EQ(MG_countFields(c.text, c.sep), c.want) << c.text;
}

// "x;;y;zz;;;" holds six separators, so seven fields, empty ones included. Joining them with ";"
// must give back the text exactly.
TEST(Fields, WalkingEveryFieldRebuildsTheText) {
  const std::string text = "x;;y;zz;;;";
  std::string rebuilt;
  const int64_t count = MG_countFields(text, ";");
  for (int64_t k = 1; k <= count; ++k) {
    if (k > 1) rebuilt += ";";
    rebuilt += MG_nthField(text, ";", k);
  }
  EXPECT_EQ(rebuilt, text);
  EXPECT_EQ(count, 7);
}

}  // namespace
}  // namespace yomi
