// Gzip inflation and the novel API's gzip answer on arbitrary bodies. Input: one byte that
// picks the output cap of the plain inflation, then the body. Checks: inflation never gives
// more than its cap (exactly the cap when it reports the data too large), and the answer
// reader, with the program's own cap, stays bounded and hands the windows what they read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/api_answer.h"
#include "platform/gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr size_t kCaps[] = {0, 1, 7, 64, 4096, 1 << 20};
  const size_t cap = kCaps[data[0] % 6];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string out = "stale";
  const yomi::GzipResult r = yomi::Gunzip(body, out, cap);
  Require(out.size() <= cap);
  if (r == yomi::GzipResult::TooLarge) Require(out.size() == cap);

  if (const auto answer = yomi::sites::ParseGzipAnswer(body)) ReadAnswerRecords(*answer);
  return 0;
}
