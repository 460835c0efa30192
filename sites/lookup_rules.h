// What a press of the lookup button makes of the address field's text, and how a text is
// classified into the work it names and the lookup request to send.
#pragma once
#include <string>
#include <string_view>

namespace yomi::sites {

enum class PressKind {
  Ignore,         // the text names nothing a lookup could use: nothing happens
  HiddenCommand,  // "/cmd " and the access code: switch the hidden mode on
  Lookup,         // go on with the login check and the lookup
};
PressKind ClassifyPress(std::string_view text);

enum class WorkClass { None, BareNcode, General, Adult, Kakuyomu };

struct LookupPlan {
  WorkClass kind = WorkClass::None;
  std::string id;           // N-code or Kakuyomu work number; "" sends nothing
  std::string mainUrl;      // work page address
  std::string requestUrl;   // lookup address (the work page itself for Kakuyomu)
  bool adult = false;       // looked up on the adult site
  bool kakuyomu = false;
  bool showInField = false; // the address field is to show mainUrl (outside registration)
};

// Classifies `text`. A Kakuyomu address gives a plan only in the hidden mode; outside it the
// kind is Kakuyomu with an empty id and nothing is to be sent.
LookupPlan ClassifyLookup(std::string_view text, bool hiddenMode);

}  // namespace yomi::sites
