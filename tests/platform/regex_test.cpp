/*
 * Tests the Regex wrapper. Search reports the match and its groups with byte offsets, not
 * character offsets, and matching ignores case unless caseSensitive is set. Dot stops at both
 * line-end characters unless dotMatchAll is set. Replace expands both "\N" and "$N" group
 * references unless told the replacement is literal. A malformed pattern reports the engine's
 * message, and a subject that is not valid UTF-8 is still searched.
 */
#include <gtest/gtest.h>

#include "platform/regex.h"

using namespace yomi;

TEST(Regex, SearchGivesGroupsAndByteOffsets) {
  Regex re("<a href=\"([^\"]*)\">(.*?)</a>");
  ASSERT_TRUE(re.Ok());
  // The pattern is lower case and the subject upper case, so this match also shows the default
  // case-insensitive search.
  RegexMatch m = re.Search("あ<A HREF=\"/x\">題</a>");
  ASSERT_TRUE(m.found);
  EXPECT_EQ(m.start, 3);  // bytes, after the 3-byte "あ"
  EXPECT_EQ(m.SubExpression(1), "/x");
  EXPECT_EQ(m.SubExpression(2), "題");
  // Group 1 starts at byte 12: 3 bytes for "あ" plus 9 for `<A HREF="`.
  EXPECT_EQ(m.subStart[1], 12);
}

TEST(Regex, DotDoesNotCrossLineEndsAndCaseOptionWorks) {
  EXPECT_FALSE(Regex("a.b").Search("a\nb").found);
  EXPECT_FALSE(Regex("a.b").Search("a\rb").found);
  EXPECT_TRUE(Regex("a.b", {.dotMatchAll = true}).Search("a\nb").found);
  EXPECT_FALSE(Regex("N1234A", {.caseSensitive = true}).Search("n1234a").found);
  EXPECT_TRUE(Regex("N1234A").Search("n1234a").found);
}

TEST(Regex, ReplaceExpandsBothGroupFormsUnlessLiteral) {
  Regex re("(\\d+)-(\\d+)");
  // The third argument picks every match (true) or the first only (false). With false, "3-4" is
  // left as it is.
  EXPECT_EQ(re.Replace("1-2 3-4", "\\2+$1", false), "2+1 3-4");
  EXPECT_EQ(re.Replace("1-2 3-4", "\\2+$1", true), "2+1 4+3");
  // The fourth argument makes the replacement literal: the text `$1\\` goes in unchanged.
  EXPECT_EQ(re.Replace("1-2", "$1\\\\", true, true), "$1\\\\");
  // An empty match is replaced at each position, the end included: positions 0, 1 and 2 give
  // "-a-b-".
  EXPECT_EQ(Regex("x*").Replace("ab", "-", true), "-a-b-");
}

TEST(Regex, MalformedPatternReportsTheEngineMessage) {
  Regex re("(abc");
  EXPECT_FALSE(re.Ok());
  EXPECT_NE(re.Error().find("missing closing parenthesis"), std::string::npos) << re.Error();
  EXPECT_FALSE(re.Search("abc").found);
  std::string err;
  EXPECT_EQ(RegexReplace("abc", "[", "x", true, {}, &err), "abc");
  EXPECT_FALSE(err.empty());
}

TEST(Regex, InvalidUtf8SubjectIsSearchedNotRejected) {
  // The start of 2 counts each invalid byte as one byte.
  RegexMatch m = Regex("b+").Search("\xff\xfe" "bb\xff");
  ASSERT_TRUE(m.found);
  EXPECT_EQ(m.start, 2);
  EXPECT_EQ(m.SubExpression(0), "bb");
}
