// The novel API's plain JSON answer on arbitrary bodies, and what the windows make of its
// records. Checks: no crash, no undefined behaviour, no exception (the reader parses without
// them), and memory that stays bounded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/api_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (const auto answer = yomi::sites::ParseLookupAnswer(body)) ReadAnswerRecords(*answer);
  return 0;
}
