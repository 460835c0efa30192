/*
 * Checks Gunzip against data packed here by zlib: one member, several members joined back to back,
 * empty, non-gzip and cut-off input, and an output cap that gives TooLarge with exactly the capped
 * bytes kept.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "platform/gzip.h"

using namespace yomi;

static std::string Gzip(const std::string& in) {
  z_stream z{};
  // Window bits 31 (15 plus 16) make deflate write a gzip header and trailer, not a zlib one.
  deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(compressBound(in.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = in.size();
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(Gzip, InflatesOneAndSeveralMembers) {
  std::string out;
  EXPECT_EQ(Gunzip(Gzip("[{\"allcount\":1}]"), out), GzipResult::Ok);
  EXPECT_EQ(out, "[{\"allcount\":1}]");
  EXPECT_EQ(Gunzip(Gzip("ab") + Gzip("cd"), out), GzipResult::Ok);
  EXPECT_EQ(out, "abcd");
}

TEST(Gzip, BadTruncatedAndOversizedInput) {
  std::string out;
  EXPECT_EQ(Gunzip("", out), GzipResult::Error);
  EXPECT_EQ(Gunzip("not gzip at all", out), GzipResult::Error);
  std::string z = Gzip(std::string(10000, 'x'));
  EXPECT_EQ(Gunzip(z.substr(0, z.size() / 2), out), GzipResult::Error);
  EXPECT_EQ(Gunzip(Gzip(std::string(5000, 'y')), out, 1000), GzipResult::TooLarge);
  EXPECT_EQ(out.size(), 1000u);
}
