// Inflation of gzip data held in memory, with a cap on the output.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace yomi {

enum class GzipResult { Ok, Error, TooLarge };

inline constexpr size_t kGzipCap = size_t(32) << 20;  // 32 MiB

// Inflates one or more concatenated gzip members. On Error or TooLarge `out` holds what was
// inflated so far (at most `cap` bytes).
GzipResult Gunzip(std::string_view in, std::string& out, size_t cap = kGzipCap);

}  // namespace yomi
