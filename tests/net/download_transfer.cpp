// Whole transfers over a scripted connection: bodies of every kind in any split, resume,
// same-file policies, names, extensions, status handling and hostile answers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/net/download_test_util.h"

using namespace dltest;
using A = DownloadSocketAccess;
namespace fs = std::filesystem;

namespace {

// The explicit length of 16 keeps the NUL bytes in the leading part, and 40 'p' bytes follow. The
// tests show the socket names such a body with a .png extension.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, 'p');

// Pushes `answer` in pieces of `piece` bytes, letting the socket's thread run in between.
void Trickle(Rig& r, const std::string& answer, size_t piece) {
  // Unlike Rig::Answer, it runs processEvents after each push, so results the worker posts back
  // can land in the middle of a transfer. It stops once the transport is closed.
  r.net->Accept();
  for (size_t i = 0; i < answer.size() && r.net->open; i += piece) {
    r.net->Push(answer.substr(i, piece));
    QCoreApplication::processEvents();
  }
}

}  // namespace

// The same body arrives in 1 MiB, 4096, 7 and 1-byte reads. The file, the completion size, the
// start total and the last progress value must all equal the body length. A finished transfer
// emits DownloadComplete and then Error, and leaves the transport closed and DownloadCheck off.
TEST(DownloadBody, KnownLengthInAnySplit) {
  const std::string body = Pattern(100000);
  for (size_t piece : {size_t(1) << 20, size_t(4096), size_t(7), size_t(1)}) {
    if (piece == 1) {
      // one byte at a time for a shorter body keeps the test quick
    }
    // With 1-byte reads the body is cut to 3000 bytes to keep the number of pushes small.
    const std::string b = piece == 1 ? body.substr(0, 3000) : body;
    Rig r;
    r.Start("http://h/dir/data.bin");
    Trickle(r, Ok200(b), piece);
    ASSERT_TRUE(r.Settle()) << piece;
    EXPECT_EQ(r.rec.Summary(), "Connected,I_DownloadStart,DownloadComplete,Error") << piece;
    EXPECT_EQ(ReadFile(r.Path("data.bin")), b) << piece;
    EXPECT_EQ(r.rec.completeSize, static_cast<double>(b.size()));
    EXPECT_EQ(r.rec.lastSaved, static_cast<double>(b.size()));
    EXPECT_EQ(r.rec.startTotal, static_cast<double>(b.size()));
    EXPECT_FALSE(r.sock->DownloadCheck);
    EXPECT_FALSE(r.net->open);
  }
}

// Writes go in blocks of 65536 bytes, the FileBufferSize after reset, with one progress event per
// block. Sixteen reads of 4096 reach 65536 and fire the first event. The remaining 34464 bytes are
// written at completion, giving 100000. The stat inside the handler shows the event comes before
// its block reaches the file.
TEST(DownloadBody, WritesInBlocksWithOneProgressEventEach) {
  Rig r;
  const std::string body = Pattern(100000, 3);
  std::vector<double> saved;
  std::vector<int64_t> fileLengths;
  QObject::connect(r.sock.get(), &DownloadSocket::I_FileSize, [&](double, double s) {
    saved.push_back(s);
    struct stat st;
    fileLengths.push_back(::stat(r.Path("f").c_str(), &st) == 0 ? st.st_size : -1);
  });
  r.Start("http://h/f");
  r.net->Accept();
  r.net->Push("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n");
  // The body is pushed only after the target is ready, so reads go straight to the block writer
  // instead of being held.
  ASSERT_TRUE(WaitFor([&] { return r.sock->DownloadCheck; }));
  for (size_t i = 0; i < body.size(); i += 4096) r.net->Push(body.substr(i, 4096));
  ASSERT_TRUE(r.Settle());
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0], 65536);  // 16 reads of 4096
  EXPECT_EQ(fileLengths[0], 0);  // the progress event comes before the block is written
  EXPECT_EQ(saved[1], 100000);
  EXPECT_EQ(ReadFile(r.Path("f")), body);
}

// A chunked body arrives in several splits. A chunk extension is skipped, Content-Length 5 is
// ignored because the body is chunked, and both the start total and the progress total are -1.
TEST(DownloadBody, ChunkedInAnySplit) {
  const std::string body = Pattern(70000, 5);
  for (size_t piece : {size_t(1) << 20, size_t(1000), size_t(3), size_t(1)}) {
    const std::string b = piece == 1 ? body.substr(0, 2000) : body;
    std::string framed = Chunked(b, 997);
    // a chunk extension after the size digits is ignored
    framed.insert(framed.find("\r\n"), ";name=value");
    Rig r;
    r.Start("http://h/c.bin");
    Trickle(r, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n" + framed,
            piece);
    ASSERT_TRUE(r.Settle()) << piece;
    EXPECT_EQ(r.rec.Summary(), "Connected,I_DownloadStart,DownloadComplete,Error") << piece;
    EXPECT_EQ(r.rec.startTotal, -1);
    EXPECT_EQ(r.rec.lastTotal, -1);
    EXPECT_EQ(ReadFile(r.Path("c.bin")), b) << piece;
  }
}

TEST(DownloadBody, ChunkedEdgeCases) {
  {  // five bytes and the last chunk in the header's read
    Rig r;
    r.Start("http://h/five");
    // Header, one chunk and the last chunk all come in one read, and the file still gets exactly
    // the five data bytes.
    r.Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
    ASSERT_TRUE(r.Settle());
    EXPECT_EQ(ReadFile(r.Path("five")), "hello");
    EXPECT_EQ(r.rec.completeSize, 5);
  }
  {  // a zero-size first chunk: an empty file
    Rig r;
    r.Start("http://h/empty");
    // A Transfer-Encoding list that includes chunked is treated as chunked. A zero first chunk
    // ends the body at once but still leaves an empty file.
    r.Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n");
    ASSERT_TRUE(r.Settle());
    EXPECT_EQ(r.rec.Summary(), "Connected,I_DownloadStart,DownloadComplete,Error");
    EXPECT_TRUE(fs::exists(r.Path("empty")));
    EXPECT_EQ(ReadFile(r.Path("empty")), "");
  }
  {  // the header alone first: nothing is written until data comes
    Rig r;
    r.Start("http://h/later");
    r.net->Accept();
    // The header name is lowercase with no space after the colon and is still recognised.
    r.net->Push("HTTP/1.1 200 OK\r\ntransfer-encoding:chunked\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return r.sock->DownloadCheck; }));
    EXPECT_EQ(ReadFile(r.Path("later")), "");
    r.net->Push("3\r\nabc\r\n");
    r.net->Push("0\r\n\r\n");
    ASSERT_TRUE(r.Settle());
    EXPECT_EQ(ReadFile(r.Path("later")), "abc");
  }
}

// After the header, one progress event reports the empty hand-back as (-1, 0). Each later read
// writes whatever chunk data it carries and adds exactly one event, even when it holds only a size
// line. The closing "0" chunk adds one more.
TEST(DownloadBody, ChunkedReadsAreWrittenAsTheyComeWithOneProgressEventEach) {
  Rig r;
  std::vector<std::pair<double, double>> progress;
  QObject::connect(r.sock.get(), &DownloadSocket::I_FileSize,
                   [&](double t, double s) { progress.emplace_back(t, s); });
  r.Start("http://h/stream.txt");
  r.net->Accept();
  r.net->Push("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
  ASSERT_TRUE(WaitFor([&] { return r.sock->DownloadCheck; }));
  // The hand-back of the (empty) body that came with the header reports once.
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0], std::make_pair(-1.0, 0.0));
  struct Step {
    std::string read, file;
  } steps[] = {
      {"5\r\nhel", "hel"},            // a chunk's data as far as it has come
      {"lo\r\n", "hello"},
      {"3\r\n", "hello"},             // a size line alone writes nothing
      {"abc\r\n2\r\nde\r\n", "helloabcde"},  // two chunks in one read
  };
  size_t events = 1;
  for (const auto& st : steps) {
    r.net->Push(st.read);
    ++events;
    ASSERT_EQ(progress.size(), events) << st.read;
    EXPECT_EQ(progress.back(), std::make_pair(-1.0, static_cast<double>(st.file.size()))) << st.read;
    EXPECT_EQ(ReadFile(r.Path("stream.txt")), st.file) << st.read;
  }
  r.net->Push("0\r\n\r\n");
  ASSERT_TRUE(r.Settle());
  EXPECT_EQ(progress.size(), events + 1);
  EXPECT_EQ(r.rec.Summary(), "Connected,I_DownloadStart,DownloadComplete,Error");
  EXPECT_EQ(ReadFile(r.Path("stream.txt")), "helloabcde");
}

// With neither Content-Length nor chunked, the start total is 0 and the body ends when the peer
// closes. Bytes still pending at the close are read first, so all 150000 bytes reach the file.
TEST(DownloadBody, NoLengthEndsWhenThePeerCloses) {
  Rig r;
  const std::string body = Pattern(150000, 9);
  r.Start("http://h/stream");
  r.net->Accept();
  r.net->Push("HTTP/1.0 200 OK\r\nContent-Type: application/x-unknown\r\n\r\n" + body.substr(0, 10));
  ASSERT_TRUE(WaitFor([&] { return r.sock->DownloadCheck; }));
  EXPECT_EQ(r.rec.startTotal, 0);
  r.net->Push(body.substr(10, 140000));
  // Setting pending directly skips the data callback, so only the close handling can collect these
  // bytes.
  r.net->pending = body.substr(140010);  // still in the connection when it closes
  r.net->PeerClose();
  EXPECT_EQ(r.rec.Summary(), "Connected,I_DownloadStart,DownloadComplete,Error");
  EXPECT_EQ(r.rec.completeSize, 150000);
  EXPECT_EQ(ReadFile(r.Path("stream")), body);
}

// A close before the length is reached (600 of 1000 bytes) or inside a chunk (size 0x10 = 16, only
// 10 received) fails with kDlSocketError, with neither DownloadComplete nor Error. The partial
// file stays when a header had come. With no answer at all, no file is made.
TEST(DownloadBody, BrokenTransfersAreFailuresAndKeepTheirPart) {
  struct Case {
    std::string name;
    std::string header;
    std::string body;
  } cases[] = {
      {"short", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", std::string(600, 'x')},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "10\r\n0123456789"},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    Rig r;
    r.Start("http://h/" + c.name);
    r.net->Accept();
    if (!c.header.empty()) {
      r.net->Push(c.header + c.body);
      ASSERT_TRUE(WaitFor([&] { return r.sock->DownloadCheck; })) << c.name;
    }
    r.net->PeerClose();
    EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{kDlSocketError}) << c.name;
    EXPECT_EQ(std::count(r.rec.events.begin(), r.rec.events.end(), "DownloadComplete"), 0);
    EXPECT_EQ(std::count(r.rec.events.begin(), r.rec.events.end(), "Error"), 0);
    EXPECT_EQ(fs::exists(r.Path(c.name)), !c.header.empty()) << c.name;
  }
}

TEST(DownloadBody, CloseWhileTheTargetIsPreparedKeepsTheBody) {
  Rig r;
  r.Start("http://h/quick");
  r.net->Accept();
  r.net->Push("HTTP/1.0 200 OK\r\n\r\nfirst-");
  r.net->Push("second");
  // Both pieces were pushed back to back, so they are held until the folder worker hands back, and
  // the close lands before that. The held bytes must still be written and the transfer counted as
  // complete.
  r.net->PeerClose();  // before the folder worker has handed back
  ASSERT_TRUE(r.Settle());
  EXPECT_EQ(r.rec.Summary(), "Connected,I_DownloadStart,DownloadComplete,Error");
  EXPECT_EQ(ReadFile(r.Path("quick")), "first-second");
}

// An error code other than kDlPeerClosed after an unsized body still completes the file. The end
// event is then DownloadError 17 instead of Error.
TEST(DownloadBody, OtherSocketErrorAfterACompleteUnsizedBody) {
  Rig r;
  r.Start("http://h/u");
  r.net->Accept();
  r.net->Push("HTTP/1.0 200 OK\r\n\r\nabc");
  ASSERT_TRUE(WaitFor([&] { return r.sock->DownloadCheck; }));
  r.net->PeerClose(220);
  EXPECT_EQ(r.rec.Summary(), "Connected,I_DownloadStart,DownloadComplete,DownloadError 17");
  EXPECT_EQ(ReadFile(r.Path("u")), "abc");
}

// Content-Length 4 but 6 bytes in the last read: all six are written and the last progress reports
// 6 of 4. Two spaces after the colon are accepted.
TEST(DownloadBody, ExtraBytesInTheLastReadAreWritten) {
  Rig r;
  r.Start("http://h/x");
  r.Answer("HTTP/1.1 200 OK\r\nContent-Length:  4\r\n\r\nabcdef");
  ASSERT_TRUE(r.Settle());
  EXPECT_EQ(ReadFile(r.Path("x")), "abcdef");
  EXPECT_EQ(r.rec.lastTotal, 4);
  EXPECT_EQ(r.rec.lastSaved, 6);
}

// A 1200-byte file already exists. The first 200 answer makes the socket open a second connection
// asking for "bytes=1200-", and the first connection writes nothing. The 206 for 1200-4999/5000
// (Content-Length 3800 = 5000 - 1200) is appended, with a start total of 5000 and a resume offset
// of 1200.
TEST(DownloadResume, PartialAnswerAppends) {
  Rig r;
  const std::string full = Pattern(5000, 11);
  WriteFile(r.Path("part.bin"), full.substr(0, 1200));
  r.Start("http://h/part.bin");
  r.Answer(Ok200(full));
  ASSERT_TRUE(WaitFor([&] { return r.net->connects.size() == 2; }));
  EXPECT_TRUE(r.sock->ResumeCheck);
  EXPECT_EQ(r.rec.Summary(), "Connected");  // the first worker opens nothing
  r.net->Accept();
  EXPECT_NE(r.Request(1).find("Range: bytes=1200-\r\n"), std::string::npos);
  // Two reads: the header with body bytes 1200 to 1299, then everything from 1300 on.
  for (size_t i = 0; i < 2; ++i) {
    r.net->Push(i == 0 ? "HTTP/1.1 206 Partial Content\r\nContent-Length: 3800\r\n"
                         "Content-Range: bytes 1200-4999/5000\r\n\r\n" + full.substr(1200, 100)
                       : full.substr(1300));
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(r.Settle());
  EXPECT_EQ(r.rec.Summary(), "Connected,Connected,I_DownloadStart,DownloadComplete,Error");
  EXPECT_EQ(r.rec.startResume, 1200);
  EXPECT_EQ(r.rec.startTotal, 5000);
  EXPECT_EQ(ReadFile(r.Path("part.bin")), full);
}

// A part whose total is "*" ends where its Content-Length says: a close before that is a
// broken transfer (the partial file stays), a close after it a finished file.
TEST(DownloadResume, PartOfUnknownTotalEndsAtItsLength) {
  // With whole false only 1300 bytes are ever on disk, and the close before 3800 part bytes is a
  // kDlSocketError. With whole true the close comes after all 3800 and the transfer completes.
  for (const bool whole : {false, true}) {
    Rig r;
    const std::string full = Pattern(5000, 13);
    WriteFile(r.Path("part.bin"), full.substr(0, 1200));
    r.Start("http://h/part.bin");
    r.Answer(Ok200(full));
    ASSERT_TRUE(WaitFor([&] { return r.net->connects.size() == 2; }));
    r.net->Accept();
    r.net->Push("HTTP/1.1 206 Partial Content\r\nContent-Length: 3800\r\n"
                "Content-Range: bytes 1200-4999/*\r\n\r\n" + full.substr(1200, 100));
    QCoreApplication::processEvents();
    if (whole) r.net->Push(full.substr(1300));
    QCoreApplication::processEvents();
    r.net->PeerClose();
    ASSERT_TRUE(r.Settle()) << whole;
    if (whole) {
      EXPECT_EQ(r.rec.Summary(), "Connected,Connected,I_DownloadStart,DownloadComplete,Error");
      EXPECT_TRUE(r.rec.errorCodes.empty());
      EXPECT_EQ(ReadFile(r.Path("part.bin")), full);
    } else {
      EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{kDlSocketError});
      EXPECT_EQ(r.rec.Summary().find("DownloadComplete"), std::string::npos) << r.rec.Summary();
      EXPECT_EQ(ReadFile(r.Path("part.bin")), full.substr(0, 1300));
    }
  }
}

// The second connection gets a 200 rather than a 206. The file is rewritten from byte 0 and the
// resume offset is 0. The unsized variant only ends at PeerClose.
TEST(DownloadResume, WholeAnswerRewritesFromTheStart) {
  for (bool sized : {true, false}) {
    Rig r;
    const std::string full = Pattern(3000, 12);
    WriteFile(r.Path("p"), "OLD-CONTENT");
    r.Start("http://h/p");
    r.Answer(Ok200(full));
    ASSERT_TRUE(WaitFor([&] { return r.net->connects.size() == 2; }));
    // The target was chosen by the first answer: a name in the second does not move it.
    const std::string rename = "Content-Disposition: attachment; filename=other.bin\r\n";
    if (sized) {
      r.Answer(Ok200(full, rename));
    } else {
      r.Answer("HTTP/1.0 200 OK\r\n" + rename + "\r\n" + full);
      r.net->PeerClose();
    }
    ASSERT_TRUE(r.Settle()) << sized;
    EXPECT_EQ(r.rec.Summary(), "Connected,Connected,I_DownloadStart,DownloadComplete,Error");
    EXPECT_EQ(r.rec.startResume, 0);
    EXPECT_EQ(r.rec.startName, "p");
    EXPECT_EQ(ReadFile(r.Path("p")), full) << sized;
    EXPECT_FALSE(fs::exists(r.Path("other.bin")));
  }
}

TEST(DownloadResume, WrongRangeFailsAndKeepsTheFile) {
  for (std::string range : {"bytes 0-9/10", "bytes 4-9/10", "", "bytes */10"}) {
    Rig r;
    WriteFile(r.Path("p"), "abc");
    r.Start("http://h/p");
    r.Answer(Ok200("0123456789"));
    ASSERT_TRUE(WaitFor([&] { return r.net->connects.size() == 2; }));
    std::string cr = range.empty() ? "" : "Content-Range: " + range + "\r\n";
    r.Answer("HTTP/1.1 206 Partial Content\r\nContent-Length: 7\r\n" + cr + "\r\n3456789");
    ASSERT_TRUE(r.Settle());
    EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{kDlUnexpectedAnswer}) << range;
    EXPECT_EQ(ReadFile(r.Path("p")), "abc");
  }
  Rig r;
  r.Start("http://h/p");
  r.Answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/10\r\n\r\n");
  EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{kDlContentLengthMissing});
}

// SameFileName policy 1 refuses with kDlSameFile and keeps "old". Policies 2 and 7 end with the
// new body. Policy 0 over an empty file also ends with the new body.
TEST(DownloadSameFile, Policies) {
  struct Case {
    int64_t policy;
    std::string existing;
    std::string result;   // content of "f.txt" afterwards
    int64_t code;         // -1: success
  } cases[] = {
      {1, "old", "old", kDlSameFile},
      {2, "old", "new-body", -1},
      {7, "old", "new-body", -1},
      {0, "", "new-body", -1},
  };
  for (const auto& c : cases) {
    Rig r;
    r.sock->SameFileName = c.policy;
    WriteFile(r.Path("f.txt"), c.existing);
    r.Start("http://h/f.txt");
    r.Answer(Ok200("new-body"));
    ASSERT_TRUE(r.Settle());
    // A code of 0 or more marks an expected failure, and -1 marks success.
    if (c.code >= 0) {
      EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{c.code});
      EXPECT_EQ(r.rec.Summary(), "Connected,DownloadError 6");
    } else {
      EXPECT_TRUE(r.rec.errorCodes.empty()) << c.policy;
    }
    EXPECT_EQ(ReadFile(r.Path("f.txt")), c.result) << c.policy;
  }
}

// Policy 3 puts a number before the extension. "photo.jpg" and "photo1.jpg" exist, so "photo2.jpg"
// is used and the original keeps its content.
TEST(DownloadSameFile, NumberedNames) {
  Rig r;
  r.sock->SameFileName = 3;
  WriteFile(r.Path("photo.jpg"), "0");
  WriteFile(r.Path("photo1.jpg"), "1");
  r.Start("http://h/photo.jpg");
  r.Answer(Ok200("new"));
  ASSERT_TRUE(r.Settle());
  EXPECT_EQ(r.rec.startName, "photo2.jpg");
  EXPECT_EQ(ReadFile(r.Path("photo2.jpg")), "new");
  EXPECT_EQ(ReadFile(r.Path("photo.jpg")), "0");

  // When every number is taken, nothing is replaced.
  Rig full;
  full.sock->SameFileName = 3;
  WriteFile(full.Path("n"), "0");
  // Takes every number from 1 to 9999, so no free name remains: the start fails with kDlSameFile,
  // no "n10000" is made and "n9999" keeps its content.
  for (int i = 1; i <= 9999; ++i) WriteFile(full.Path("n" + std::to_string(i)), "x");
  full.Start("http://h/n");
  full.Answer(Ok200("new"));
  ASSERT_TRUE(full.Settle());
  EXPECT_EQ(full.rec.errorCodes, std::vector<int64_t>{kDlSameFile});
  EXPECT_FALSE(fs::exists(full.Path("n10000")));
  EXPECT_EQ(ReadFile(full.Path("n9999")), "x");
}

TEST(DownloadSameFile, NameRules) {
  Rig r;
  struct Case {
    std::string name, save;
    int64_t type;
    std::string out;
  } cases[] = {{"report.pdf", "x_", 2, "x_report.pdf"}, {"report.pdf", ".bak", 3, "report.bak"},
               {"archive.", "2", 3, "archive.2"},       {"a.pdf", "b", 1, "b"},
               {"a.pdf", "", 1, "a.pdf"},               {"a.pdf", "b", 9, "a.pdf"}};
  // Type 2 prefixes save. Type 3 puts save in place of the extension, as the ".bak" and "2" cases
  // show. Type 1 replaces the whole name unless save is empty, and the unknown type 9 returns the
  // name unchanged.
  for (const auto& c : cases) EXPECT_EQ(r.sock->MP_FileName(c.name, c.save, c.type), c.out);
}

// The name comes from Content-Disposition and is kept inside the start folder. '/' and NUL become
// '_', so "../../evil.sh" gives ".._.._evil.sh" and ".." gives "__". "inline" without a filename
// keeps the name from the address. The 256-byte window minus the 21 characters of "attachment;
// filename=" leaves 235 for the name.
TEST(DownloadNames, ContentDispositionStaysInsideTheFolder) {
  struct Case {
    std::string value, name;
  } cases[] = {
      {"attachment; filename=\"report 2024.pdf\"; size=3", "report 2024.pdf"},
      {"attachment; FILENAME=a.zip", "a.zip"},
      {"inline", "orig.bin"},
      {"attachment; filename=\"../../evil.sh\"", ".._.._evil.sh"},
      {"attachment; filename=/etc/passwd", "_etc_passwd"},
      {"attachment; filename=..", "__"},
      {std::string("attachment; filename=a\0b.txt", 28), "a_b.txt"},
      // the value is read from a 256-byte window
      {"attachment; filename=" + std::string(300, 'z'), std::string(235, 'z')},
  };
  for (const auto& c : cases) {
    Rig r;
    fs::create_directories(r.Path("sub"));
    r.sock->MP_DownloadStart("http://h/orig.bin", r.Path("sub"), "", 0, "");
    r.Answer(Ok200("data", "Content-Disposition: " + c.value + "\r\n"));
    ASSERT_TRUE(r.Settle());
    EXPECT_EQ(r.rec.startName, c.name);
    EXPECT_EQ(ReadFile(r.Path("sub/" + c.name)), "data") << c.name;
    size_t entries = 0;
    // The base folder must hold nothing but "sub", so no byte was written above the chosen folder.
    for (auto& e : fs::directory_iterator(r.Folder())) (void)e, ++entries;
    EXPECT_EQ(entries, 1u) << "only the sub folder lies in the base";
  }
}

// A symlink stands where the target would be. Under policy 0, which may try a resume, and under
// policy 2, the save fails with kDlFileMissing and the linked file keeps its content.
TEST(DownloadNames, SymlinkAtTheTargetIsNeverFollowed) {
  for (int64_t policy : {0, 2}) {
    Rig r;
    QTemporaryDir outside;
    std::string victim = outside.path().toStdString() + "/victim";
    WriteFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), r.Path("f").c_str()), 0);
    r.sock->SameFileName = policy;
    r.Start("http://h/f");
    r.Answer(Ok200("evil"));
    if (policy == 0) {  // a resume would append through the link: it must not
      // Waits for either outcome, since whether a second connection is tried is not fixed here.
      // Both paths must end with the same error.
      WaitFor([&] { return r.rec.Ended() || r.net->connects.size() == 2; });
      if (r.net->connects.size() == 2) {
        r.Answer("HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\nContent-Range: bytes 8-11/12\r\n\r\nevil");
      }
    }
    ASSERT_TRUE(r.Settle());
    EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{kDlFileMissing});
    EXPECT_EQ(ReadFile(victim), "precious");
  }
}

// DirectorySave 3 saves under a folder level named after the host "h". Here that level is a link
// to a folder outside, so the save fails with kDlFileMissing and nothing appears there.
TEST(DownloadNames, LayoutLevelThatLinksOutsideIsRefused) {
  Rig r;
  QTemporaryDir outside;
  ASSERT_EQ(::symlink(outside.path().toStdString().c_str(), r.Path("h").c_str()), 0);
  r.sock->DirectorySave = 3;
  r.Start("http://h/f");
  r.Answer(Ok200("evil"));
  ASSERT_TRUE(r.Settle());
  EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{kDlFileMissing});
  EXPECT_FALSE(fs::exists(outside.path().toStdString() + "/f"));
}

// KakuchoshiCheck picks the extension when the header arrives. A body like kPng gives ".png" for
// "image.php" and "image", and Content-Type zip appends ".zip" to "get?id=7". KakuchoshiHogo keeps
// ".php". "a.tar.gz" and "page.x" stay as they are, and "a.b.c" becomes "a.b.png".
TEST(DownloadNames, ExtensionFromTheHeaderStep) {
  struct Case {
    std::string url, extra, body;
    bool hogo;
    std::string name;
  } cases[] = {
      {"http://h/image.php", "", kPng, false, "image.png"},
      {"http://h/image.php", "", kPng, true, "image.php"},
      {"http://h/image", "", kPng, false, "image.png"},
      {"http://h/get?id=7", "Content-Type: application/zip\r\n", "PK??", false, "get?id=7.zip"},
      {"http://h/files/a.tar.gz", "Content-Type: application/zip\r\n", "??", false, "a.tar.gz"},
      {"http://h/page.x", "Content-Type: text/html; charset=UTF-8\r\n", "??", false, "page.x"},
      {"http://h/a.b.c", "", kPng, false, "a.b.png"},
  };
  for (const auto& c : cases) {
    Rig r;
    r.sock->KakuchoshiCheck = true;
    r.sock->KakuchoshiHogo = c.hogo;
    r.Start(c.url);
    r.Answer(Ok200(c.body, c.extra));
    ASSERT_TRUE(r.Settle());
    EXPECT_EQ(r.rec.startName, c.name) << c.url;
    EXPECT_EQ(ReadFile(r.Path(c.name)), c.body) << c.url;
  }
}

// When the body comes after the header step, the extension is added at completion by renaming.
// "data.bin" becomes "data.bin.png", an append rather than the replacement seen at the header
// step. An existing "download.png" blocks the rename, so the file stays "download" and the blocker
// keeps "keep".
TEST(DownloadNames, ExtensionFixUpAtCompletionNeverReplaces) {
  struct Case {
    std::string file;
    bool hogo;
    std::string blocker;  // an existing file of the new name
    std::string result;
  } cases[] = {{"download", false, "", "download.png"},
               {"data.bin", false, "", "data.bin.png"},
               {"data.bin", true, "", "data.bin"},
               {"download", false, "download.png", "download"}};
  for (const auto& c : cases) {
    Rig r;
    r.sock->KakuchoshiCheck = true;
    r.sock->KakuchoshiHogo = c.hogo;
    if (!c.blocker.empty()) WriteFile(r.Path(c.blocker), "keep");
    r.Start("http://h/" + c.file);
    r.net->Accept();
    r.net->Push("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kPng.size()) + "\r\n\r\n");
    // Waiting for DownloadCheck keeps the body out of the header's read, so the header step has no
    // body bytes to inspect.
    ASSERT_TRUE(WaitFor([&] { return r.sock->DownloadCheck; }));
    r.net->Push(kPng);
    ASSERT_TRUE(r.Settle());
    EXPECT_EQ(ReadFile(r.Path(c.result)), kPng) << c.file;
    if (!c.blocker.empty()) {
      EXPECT_EQ(ReadFile(r.Path(c.blocker)), "keep");
    }
  }
}

TEST(DownloadNames, LastModifiedDatesTheFile) {
  Rig r;
  r.sock->ModifiedDateCheck = true;
  r.Start("http://h/dated");
  // ModifiedDateCheck makes the socket give the saved file its modification time from
  // Last-Modified.
  r.Answer(Ok200("x", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"));
  ASSERT_TRUE(r.Settle());
  struct stat st;
  ASSERT_EQ(::stat(r.Path("dated").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 784111777);
}

// Each answer arrives in 5-byte reads. The status line is matched regardless of case, and only 200
// starts a transfer. Other 2xx and 1xx answers, ICY and HTTP/2 give code 5 without a message. 400,
// 403, 404, 416 and 500 report their standard reason text whatever phrase the server sent. 304
// gives code 2.
TEST(DownloadAnswers, StatusDispatch) {
  struct Case {
    std::string answer;
    std::string summary;
    std::string message;
  } cases[] = {
      {"http/1.1 200 ok\r\ncontent-length: 1\r\n\r\nz", "Connected,I_DownloadStart,DownloadComplete,Error", ""},
      {"ICY 200 OK\r\n\r\n", "Connected,DownloadError 5", ""},
      {"HTTP/1.1 201 Created\r\n\r\n", "Connected,DownloadError 5", ""},
      {"HTTP/1.1 100 Continue\r\n\r\n", "Connected,DownloadError 5", ""},
      {"HTTP/2 200 OK\r\n\r\n", "Connected,DownloadError 5", ""},
      {"HTTP/1.1 400 Bad\r\n\r\n", "Connected,DownloadError 7", "400 Bad Request"},
      {"HTTP/1.1 403 No\r\n\r\n", "Connected,DownloadError 8", "403 Forbidden"},
      {"HTTP/1.1 404 No\r\n\r\n", "Connected,DownloadError 9", "404 Not Found"},
      {"HTTP/1.1 416 No\r\n\r\n", "Connected,DownloadError 6", "416 Requested Range Not Satisfiable"},
      {"HTTP/1.1 500 Oops\r\n\r\n", "Connected,DownloadError 5", "500 Internal Server Error"},
      {"HTTP/1.1 304 Not Modified\r\n\r\n", "Connected,DownloadError 2", ""},
  };
  for (const auto& c : cases) {
    Rig r;
    r.Start("http://h/s");
    r.Answer(c.answer, 5);
    // The result is ignored, since the summary comparison already catches a transfer that never
    // ended.
    r.Settle();
    EXPECT_EQ(r.rec.Summary(), c.summary) << c.answer;
    EXPECT_EQ(r.rec.lastErrorMessage, c.message) << c.answer;
  }
}

// With DownloadRestriction 1000, a Content-Length up to and including 1000 is refused with
// kDlSizeRule, and so is a chunked answer. 1001 passes, and so does an answer with no length at
// all.
TEST(DownloadAnswers, SizeRule) {
  struct Case {
    std::string header;
    bool refused;
  } cases[] = {{"Content-Length: 999\r\n", true},
               {"Content-Length: 1000\r\n", true},
               {"Content-Length: 1001\r\n", false},
               {"Transfer-Encoding: chunked\r\n", true},
               {"", false}};
  for (const auto& c : cases) {
    Rig r;
    r.sock->DownloadRestriction = 1000;
    r.Start("http://h/s");
    r.Answer("HTTP/1.1 200 OK\r\n" + c.header + "\r\n");
    // Accepted cases never end because no body follows, so the wait is for a refusal or a started
    // download.
    WaitFor([&] { return r.rec.Ended() || r.sock->DownloadCheck; });
    EXPECT_EQ(r.rec.errorCodes == std::vector<int64_t>{kDlSizeRule}, c.refused) << c.header;
  }
}

// Each malformed answer ends with kDlUnexpectedAnswer and a closed transport. The cases are a
// header over 70000 bytes with no end, endless header lines, a 5000-byte size line, a non-hex
// size, a size of 18 hex digits (72 bits) and chunk data not followed by CRLF.
TEST(DownloadAnswers, HostileAnswersStayBounded) {
  struct Case {
    std::string name;
    std::string answer;
  } cases[] = {
      {"endless header", "HTTP/1.1 200 OK\r\n" + std::string(70000, 'h')},
      {"endless header lines", "HTTP/1.1 200 OK\r\n" + [] {
         std::string s;
         while (s.size() < 70000) s += "X-A: b\r\n";
         return s;
       }()},
      {"endless size line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(5000, 'f')},
      {"bad size line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"},
      {"size overflow", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n"},
      {"missing chunk end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    Rig r;
    r.Start("http://h/x");
    Trickle(r, c.answer, 4096);
    ASSERT_TRUE(r.Settle()) << c.name;
    EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{kDlUnexpectedAnswer}) << c.name;
    EXPECT_FALSE(r.net->open);
  }
}

TEST(DownloadAnswers, HeaderSplitAcrossReads) {
  Rig r;
  r.Start("http://h/split");
  r.net->Accept();
  r.net->Push("HTTP/1.1 200 OK\r\nContent-Le");
  r.net->Push("ngth: 5\r\n\r");
  r.net->Push("\nhel");
  r.net->Push("lo");
  ASSERT_TRUE(r.Settle());
  EXPECT_EQ(ReadFile(r.Path("split")), "hello");
}

TEST(DownloadAnswers, ResetWhileTheWorkerRunsDropsItsResult) {
  Rig r;
  r.Start("http://h/late");
  r.Answer(Ok200("data"));
  // Two resets while the folder worker is still preparing the target.
  r.sock->MP_Initialize();
  r.sock->MP_Initialize();
  // The worker's result still comes back, however late: the reset must drop it.
  ASSERT_TRUE(A::Workers(*r.sock).waitForDone(yomi::test::kEventuallyMs));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(r.rec.Summary(), "Connected");
  EXPECT_FALSE(fs::exists(r.Path("late")));
  EXPECT_FALSE(r.sock->DownloadCheck);
}

// MP_Initialize called from inside the I_DownloadStart handler stops the transfer. No later event
// appears, and the file stays empty although 1000 body bytes were pushed.
TEST(DownloadAnswers, ResetFromAnEventHandlerStopsTheTransfer) {
  Rig r;
  QObject::connect(r.sock.get(), &DownloadSocket::I_DownloadStart,
                   [&](double, double, const std::string&) { r.sock->MP_Initialize(); });
  r.Start("http://h/stopped");
  r.Answer(Ok200(Pattern(1000)));
  ASSERT_TRUE(WaitFor([&] { return !r.rec.startName.empty(); }));
  // Gives any late event 200 ms to show up before the checks.
  yomi::test::Idle(200);  // nothing more may follow the reset
  EXPECT_EQ(r.rec.Summary(), "Connected,I_DownloadStart");
  EXPECT_EQ(ReadFile(r.Path("stopped")), "");
}

// A 6 MiB body is pushed in 64 KiB reads before the worker can return. SecondBuffer must never
// grow past 4 MiB plus one read, and reads beyond that stay pending in the transport to be
// collected later.
TEST(DownloadBody, ReadsHeldWhileTheTargetIsPreparedStayBounded) {
  Rig r;
  const std::string body = Pattern(6 << 20, 17);
  r.Start("http://h/big");
  r.net->Accept();
  r.net->Push("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
  // The worker's result cannot come back while this loop runs: everything arrives first.
  for (size_t i = 0; i < body.size(); i += 65536) {
    r.net->Push(body.substr(i, 65536));
    ASSERT_LE(r.sock->SecondBuffer.size(), (4u << 20) + 65536);
  }
  EXPECT_GT(r.net->pending.size(), 0u);  // the rest waits in the connection
  ASSERT_TRUE(r.Settle());
  EXPECT_EQ(r.rec.Summary(), "Connected,I_DownloadStart,DownloadComplete,Error");
  // EXPECT_TRUE over == avoids printing megabytes of bytes if the comparison fails.
  EXPECT_TRUE(ReadFile(r.Path("big")) == body);
}
