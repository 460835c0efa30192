// Encoders that make text safe inside URLs and form bodies, and two pass-through helpers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace yomi {

// Form-value encoding, character by character: "*-._", digits and ASCII letters kept, the
// blank as "+", every other code point as "%XX" escapes of its value (one escape below
// 0x100, two for 0x100..0xFFFF, three above), upper-case hex digits.
std::string URLencode(std::string_view text);

// True when every character is in the URL-safe set (also for ""); any non-ASCII byte fails.
bool MP_EncodeCheck(std::string_view text);

// The text itself when MP_EncodeCheck holds; otherwise the path part (before "?" and "#")
// is percent-encoded as UTF-8 with "/" kept and "~" as "%7E", the query (empty parts left
// out) and the fragment (up to a second "#") appended as they are.
std::string MG_URLencode_UTF8(std::string_view text);

// Request-path encoding chosen by the settings record's URLEncodeCheck value, which the
// caller passes: 0 unchanged, 1 blanks as "%20", 2 as MG_URLencode_UTF8; other values
// leave the path unchanged.
std::string MG_URLEncode(std::string_view path, int64_t urlEncodeCheck);

// URL-component encoding of the UTF-8 bytes: ASCII letters, digits and "-._~" are kept,
// every other byte is written "%XX" with upper-case hex digits (the blank as "%20").
std::string EncodeURLComponent(std::string_view text);
// The URL-component encoding of the text (login ID, password).
std::string MG_URLEncode2(std::string_view text);

// What UnescapeHTML gives for the text.
std::string MG_DecodeEscapeHTML(std::string_view text);

// Returns its argument.
std::string MG_textcon(std::string_view text);

}  // namespace yomi
