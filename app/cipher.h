// Login-value cipher: turns a text into a line of ASCII letters and digits under a key text
// and back, so that the settings file does not show the login values in plain text.
//
// A value's bytes are first written out as decimal items (a three-digit marker, the digit
// count plus 123, then the byte's value plus its 0-based position), and that digit text is
// scrambled under a key number, each character becoming two symbols of a 62-symbol alphabet.
// This keeps casual eyes off the values; it is not encryption.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace shiroango {

// The fixed tables of the cipher and the keys of the settings file, all in one place.
// Lines already written depend on them: never change them.
//
// Key table: a permutation of 0..100.
inline constexpr std::array<int, 101> kKeyTable = {
    11, 1,  12, 28, 77, 44, 49, 54, 36, 21, 70, 73, 76, 53, 14, 95, 37,  89, 42, 90, 41,
    78, 33, 18, 83, 25, 6,  61, 94, 48, 93, 55, 81, 87, 35, 26, 69, 58,  98, 20, 80, 52,
    22, 86, 99, 23, 63, 13, 97, 50, 91, 15, 47, 0,  38, 59, 67, 16, 32,  84, 7,  2,  46,
    71, 57, 92, 19, 72, 4,  65, 39, 51, 68, 34, 60, 40, 88, 66, 56, 96,  17, 31, 43, 3,
    85, 64, 24, 62, 75, 45, 30, 27, 10, 9,  100, 74, 29, 82, 5,  79, 8};
// Symbol alphabet: each of 0-9, A-Z and a-z exactly once; a symbol's index is its value.
inline constexpr std::string_view kAlphabet =
    "raOXjA36fpoC9DHR1EixVKISY4TFy5JkzhMZN7lq02L8vGWsteBbwuQcUnmgPd";
// Keys of the three enciphered lines of the settings file.
inline constexpr const char* kKeyUserID = "pirune";
inline constexpr const char* kKeyPassword = "sulado";
inline constexpr const char* kKeyCookie = "wenbritok";

// Key number (0..100) of a key text; the empty key gives 1.
int64_t myinitialize(std::string_view key);
// Scrambles a digit text into symbols (two per character) and back.
std::string MP_Encode(std::string_view digits, std::string_view key);
std::string MP_Decode(std::string_view text, std::string_view key);
// Enciphers a value (its UTF-8 bytes) under a key, and deciphers it. Every value of up to
// 101 bytes comes back exactly; a longer one deciphers to the empty text. Damaged input
// gives some text (possibly empty) and never reads outside its argument.
std::string MG_angoEncode(std::string_view value, std::string_view key);
std::string MG_angoDecode(std::string_view text, std::string_view key);

// The two stages of MG_angoEncode/MG_angoDecode on their own.
std::string DigitExpand(std::string_view value);
std::string DigitCollapse(std::string_view digits);

}  // namespace shiroango
