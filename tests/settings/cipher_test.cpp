// Login-value cipher: tables, key numbers, the digit text and the round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/cipher.h"

using namespace shiroango;

namespace {

// The three named keys plus an empty key, a one-letter key and a long repeated one; every loop
// over kKeys runs each check with all six.
const std::vector<std::string> kKeys = {kKeyUserID, kKeyPassword, kKeyCookie, "", "a", "zzzzzzzzzzzz"};

// True for an empty string, since all_of over an empty range is true; each byte goes through
// unsigned char because std::isalnum is undefined for negative values other than EOF, which bytes
// above 0x7f would give on a signed char.
bool AllAlnum(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

// Sorted, the first 101 entries must read 0 through 100 in order, so each of those numbers appears
// exactly once.
TEST(Cipher, TablesArePermutations) {
  std::vector<int> sorted(kKeyTable.begin(), kKeyTable.end());
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(sorted[i], i);

  // Sorted, the alphabet must equal the 62 digits and letters, so each appears once and nothing
  // else can enter the enciphered text.
  std::string symbols(kAlphabet);
  std::sort(symbols.begin(), symbols.end());
  EXPECT_EQ(symbols, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

TEST(Cipher, KeyNumbers) {
  // The empty key gives exactly 1. The named keys give a number inside 0..100, the value range of
  // kKeyTable, and the same number on every call.
  EXPECT_EQ(myinitialize(""), 1);
  for (const char* k : {kKeyUserID, kKeyPassword, kKeyCookie}) {
    int64_t n = myinitialize(k);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 100);
    EXPECT_EQ(n, myinitialize(k));
  }
  // Keys outside lower-case letters still give a usable number without leaving the table.
  for (std::string k : {std::string("\x01"), std::string("\xff\xfe"), std::string("ABC~"), std::string(50, '\x7f')}) {
    // Control bytes, bytes above 0x7f, capitals and a 50-byte DEL run still map into 0..100 and
    // still round-trip a value.
    int64_t n = myinitialize(k);
    EXPECT_GE(n, 0) << k;
    EXPECT_LE(n, 100) << k;
    EXPECT_EQ(MG_angoDecode(MG_angoEncode("value", k), k), "value");
  }
}

TEST(Cipher, DigitText) {
  // The empty string gives four digits. So does the single byte 5, so a one-byte value can share
  // the empty value's length; "abc" gives sixteen.
  EXPECT_EQ(DigitExpand(""), "1240");
  EXPECT_EQ(DigitExpand("abc"), "1259712599126101");
  EXPECT_EQ(DigitExpand(std::string(1, '\x05')), "1245");
  EXPECT_EQ(DigitCollapse(""), "");
  EXPECT_EQ(DigitCollapse("1240"), "");
  EXPECT_EQ(DigitCollapse("1259712599126101"), "abc");
}

TEST(Cipher, CipherTextShape) {
  // The enciphered text is twice the DigitExpand length: "" expands to "1240" (4 digits, 8
  // symbols) and "abc" to 16 digits (32 symbols).
  EXPECT_EQ(MG_angoEncode("", kKeyUserID).size(), 8u);
  EXPECT_EQ(MG_angoEncode("abc", kKeyUserID).size(), 32u);
  for (const auto& key : kKeys) {
    std::string c = MG_angoEncode("ログインID user@example.jp", key);
    EXPECT_TRUE(AllAlnum(c)) << c;
    EXPECT_EQ(c.size(), DigitExpand("ログインID user@example.jp").size() * 2);
    EXPECT_EQ(c, MG_angoEncode("ログインID user@example.jp", key));
  }
  // Lines already written must stay readable: the tables and keys never change.
  EXPECT_EQ(MG_angoEncode("abc", kKeyUserID), "alalaNa8a0a7aZa8ala2atavaeaGaGac");
  // This fixed text ties the tables and kKeyUserID to files already on disk; changing either makes
  // this comparison and those lines fail.
  EXPECT_EQ(MG_angoDecode("alalaNa8a0a7aZa8ala2atavaeaGaGac", kKeyUserID), "abc");
  // The same value under another key must give other text, so the key really takes part.
  EXPECT_NE(MG_angoEncode("abc", kKeyPassword), MG_angoEncode("abc", kKeyUserID));
}

// Every value here is at most 101 bytes, the longest length that decodes back.
TEST(Cipher, RoundTripUpTo101Bytes) {
  struct Case { const char* name; std::string value; };
  std::vector<Case> cases = {
      {"empty", ""},
      {"one char", "x"},
      {"multibyte", "日本語のパスワード🔑"},
      {"line breaks and tab", "a\r\nb\tc\n"},
      {"userl cookie", "userl=1234567%3C%3Eabcdef"},
      {"101 bytes", std::string(101, 'Z')},
      {"101 bytes of 0xff", std::string(101, '\xff')},
      {"leading NUL", std::string("\0ab", 3)},
  };
  // Every byte value at every position of a 101-byte value.
  for (int start = 0; start < 256; start += 101) {
    // Starts are 0, 101 and 202; each run is 101 consecutive bytes mod 256. For example, start 202
    // gives 202..255 and then 0..46, so the three runs cover all 256 values.
    std::string v;
    for (int i = 0; i < 101; ++i) v += static_cast<char>((start + i) % 256);
    cases.push_back({"byte sweep", v});
  }
  // A fixed seed keeps the random cases the same on every run; rng() % 102 gives lengths 0 through
  // 101.
  std::mt19937 rng(12345);
  for (int n = 0; n < 200; ++n) {
    std::string v(rng() % 102, '\0');
    for (char& c : v) c = static_cast<char>(rng() & 0xFF);
    if (v.size() == 1 && v[0] == '\0') v[0] = '\1';  // a lone NUL has the empty value's form
    cases.push_back({"random", v});
  }
  for (const auto& key : kKeys)
    for (const auto& c : cases)
      EXPECT_EQ(MG_angoDecode(MG_angoEncode(c.value, key), key), c.value) << c.name << " key=" << key;
}

// Above 101 bytes, encoding still yields alphanumeric text, but decoding yields the empty string
// rather than a partial value.
TEST(Cipher, LongerThan101BytesIsNotRestored) {
  for (size_t n : {102u, 103u, 200u, 5000u}) {
    std::string v(n, 'q');
    std::string c = MG_angoEncode(v, kKeyPassword);  // still enciphered and written
    EXPECT_TRUE(AllAlnum(c));
    EXPECT_EQ(MG_angoDecode(c, kKeyPassword), "") << n;
  }
}

// Damaged input must neither crash nor yield more than 101 bytes, whatever the key.
TEST(Cipher, DamagedTextGivesSomeTextWithinBounds) {
  std::string good = MG_angoEncode("password123", kKeyPassword);
  std::vector<std::string> damaged = {
      good.substr(0, good.size() - 1),   // odd length
      good.substr(0, 7),                 // item cut in the middle
      "!!@@##$$",                        // no symbol of the alphabet
      "a",                               // a lone symbol
      std::string(3000, 'z'),
      std::string("\0\0\0\0", 4),
      good + "%%",
  };
  // Seeded random strings of 0 to 63 arbitrary bytes, NULs and non-alphabet bytes included.
  std::mt19937 rng(99);
  for (int n = 0; n < 300; ++n) {
    std::string s(rng() % 64, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    damaged.push_back(s);
  }
  for (const auto& d : damaged) {
    // Exact-size heap copies so that a read past the end is caught by the sanitizer.
    std::vector<char> buf(d.begin(), d.end());
    // The view carries no terminating NUL, so any reliance on one reads past the buffer.
    std::string_view view(buf.data(), buf.size());
    for (const auto& key : kKeys) {
      std::string out = MG_angoDecode(view, key);
      EXPECT_LE(out.size(), 101u);
      // DigitCollapse also gets the damaged text directly, though it is not a digit string, with
      // its own exact-size copy.
      std::string digits(view);
      std::vector<char> dbuf(digits.begin(), digits.end());
      EXPECT_LE(DigitCollapse(std::string_view(dbuf.data(), dbuf.size())).size(), 101u);
    }
  }
}
