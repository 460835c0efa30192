// Settings file parsing and login-value deciphering on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/cipher.h"
#include "app/settings_pref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  prefa p;
  yomi::PrefParse(in, p);
  for (const char* key : {shiroango::kKeyUserID, shiroango::kKeyPassword, shiroango::kKeyCookie, ""}) {
    std::string v = shiroango::MG_angoDecode(in, key);
    if (v.size() > 101) __builtin_trap();
  }
  shiroango::DigitCollapse(in);
  // Whatever was read writes back as 25 lines that read back the same. (A lone NUL byte
  // has the empty value's form, so it comes back empty.)
  const std::string nul(1, '\0');
  if (p.UserID == nul || p.Password == nul || p.NarouCookie == nul) return 0;
  std::string again = yomi::PrefSerialize(p);
  prefa q;
  yomi::PrefParse(again, q);
  if (yomi::PrefSerialize(q) != again) __builtin_trap();
  return 0;
}
