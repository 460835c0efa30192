/*
 * Inflates a whole in-memory buffer in 64 KiB output steps, appending each step to out until the
 * stream ends, an error stops it or the cap is reached. Input longer than zlib's 32-bit counter
 * allows is fed in pieces tracked by remainingIn. Empty or truncated input gives Error.
 */
#include "platform/gzip.h"

#include <zlib.h>

namespace yomi {

GzipResult Gunzip(std::string_view in, std::string& out, size_t cap) {
  out.clear();
  if (in.empty()) return GzipResult::Error;
  z_stream z{};
  // Window bits 31 (15 plus 16) make zlib expect a gzip header and trailer.
  if (inflateInit2(&z, 31) != Z_OK) return GzipResult::Error;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT32_MAX));
  size_t remainingIn = in.size() - z.avail_in;
  char buf[65536];
  GzipResult result = GzipResult::Error;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    int rc = inflate(&z, Z_NO_FLUSH);
    size_t got = sizeof buf - z.avail_out;
    // With a cap of 100 and 90 bytes already out, a step of 30 appends only 10 and stops with
    // TooLarge.
    if (out.size() + got > cap) {
      out.append(buf, cap - out.size());
      result = GzipResult::TooLarge;
      break;
    }
    out.append(buf, got);
    if (z.avail_in == 0 && remainingIn > 0) {
      size_t more = std::min<size_t>(remainingIn, UINT32_MAX);
      z.avail_in = static_cast<uInt>(more);
      remainingIn -= more;
    }
    if (rc == Z_STREAM_END) {
      // Another member may follow; trailing bytes that are not a gzip header end the data.
      if (z.avail_in >= 2 && z.next_in[0] == 0x1f && z.next_in[1] == 0x8b) {
        inflateReset(&z);
        continue;
      }
      result = GzipResult::Ok;
      break;
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // truncated
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  inflateEnd(&z);
  return result;
}

}  // namespace yomi
