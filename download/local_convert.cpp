/*
 * Turns UTF-8 text the program writes itself into the bytes of a file. LocalConvert first applies
 * the half-width choice to the UTF-8 text, then re-encodes it, and then hands it to
 * ConvertLineEnds with a unit width of 2 for UTF-16LE and 1 otherwise. ConvertLineEnds reads the
 * text through Units in 1- or 2-byte code units. In a first pass it learns which kinds of line
 * break occur, it then picks one operation per kind, and a second pass rebuilds the text.
 */
#include "download/local_convert.h"

#include "platform/encoding.h"
#include "platform/str.h"
#include "text/hankaku.h"

namespace yomi::dl {

namespace {

// Line breaks looked at unit by unit, so that in UTF-16LE a byte 0x0D or 0x0A that is half
// of another character is never taken for a line break.
class Units {
 public:
  // Only a unit of 1 or 2 is passed in; the view must outlive the object.
  Units(std::string_view b, int unit) : b_(b), unit_(unit) {}
  size_t Count() const { return b_.size() / unit_; }
  bool Is(size_t i, unsigned v) const {
    if (unit_ == 1) return static_cast<unsigned char>(b_[i]) == v;
    // Little-endian: 0x000D is the byte 0D followed by 00.
    return static_cast<unsigned char>(b_[2 * i]) == v && b_[2 * i + 1] == 0;
  }
  std::string_view At(size_t i) const { return b_.substr(i * unit_, unit_); }
  // An odd last byte of UTF-16LE data is no whole unit; it is appended unchanged after the loop.
  std::string_view Tail() const { return b_.substr(Count() * unit_); }
  std::string Cr() const { return unit_ == 1 ? std::string("\r") : std::string("\r\0", 2); }
  std::string Lf() const { return unit_ == 1 ? std::string("\n") : std::string("\n\0", 2); }

 private:
  std::string_view b_;
  int unit_;
};

}  // namespace

std::string ConvertLineEnds(std::string_view bytes, std::string_view label, int unit) {
  // Labels match without regard to case; an unknown label returns the input as it is.
  enum { kCRLF, kCR, kLF, kNone } want = kNone;
  if (EqualsCI(label, "CR+LF")) want = kCRLF;
  else if (EqualsCI(label, "CR")) want = kCR;
  else if (EqualsCI(label, "LF")) want = kLF;
  if (want == kNone) return std::string(bytes);

  Units u(bytes, unit == 2 ? 2 : 1);
  const size_t n = u.Count();
  bool hasPair = false, hasCr = false, hasLf = false;
  // A CR followed by LF sets hasPair, and the LF still sets hasLf on the next step.
  for (size_t i = 0; i < n; ++i) {
    if (u.Is(i, '\r')) {
      hasCr = true;
      if (i + 1 < n && u.Is(i + 1, '\n')) hasPair = true;
    } else if (u.Is(i, '\n')) {
      hasLf = true;
    }
  }
  // What to do with each lone CR, each lone LF and each CR LF pair.
  enum Op { kKeep, kToCrLf, kToCr, kToLf, kDrop };
  Op crOp = kKeep, lfOp = kKeep;
  bool pairToCr = false, dropAllCr = false;
  // For CR+LF any pair leaves the whole text alone; otherwise lone CRs are converted if any exist,
  // else lone LFs. "a\rb\nc" gives "a\r\nb\nc".
  switch (want) {
    case kCRLF:
      if (hasPair) return std::string(bytes);
      if (hasCr) crOp = kToCrLf;
      else if (hasLf) lfOp = kToCrLf;
      break;
    case kCR:
      // With pairs, each pair becomes CR and lone CRs and LFs stay as they are; lone LFs are
      // converted only when no CR occurs at all.
      if (hasPair) pairToCr = true;
      else if (hasCr) return std::string(bytes);
      else if (hasLf) lfOp = kToCr;
      break;
    case kLF:
      // With pairs, every CR is dropped, lone ones too: "a\r\nb\rc" gives "a\nbc".
      if (hasPair) dropAllCr = true;
      else if (hasCr) crOp = kToLf;
      break;
    default: break;
  }
  std::string out;
  // An eighth of headroom for CRs added in conversion.
  out.reserve(bytes.size() + bytes.size() / 8);
  const std::string cr = u.Cr(), lf = u.Lf();
  for (size_t i = 0; i < n; ++i) {
    if (u.Is(i, '\r')) {
      if (dropAllCr) continue;
      if (pairToCr && i + 1 < n && u.Is(i + 1, '\n')) {
        out += cr;
        ++i;
        continue;
      }
      if (crOp == kToCrLf) out += cr + lf;
      else if (crOp == kToLf) out += lf;
      else out.append(u.At(i));
    } else if (u.Is(i, '\n')) {
      if (lfOp == kToCrLf) out += cr + lf;
      else if (lfOp == kToCr) out += cr;
      else out.append(u.At(i));
    } else {
      out.append(u.At(i));
    }
  }
  out.append(u.Tail());
  return out;
}

std::string LocalConvert(std::string_view text, const ConvertLabels& labels) {
  std::string s(text);
  // Any other half-width label, such as "そのままにする", leaves the text unchanged.
  if (EqualsCI(labels.hankaku, "数字のみ全角に変更")) s = MG_HankakuToZenkakuSuji(s);
  else if (EqualsCI(labels.hankaku, "アルファベットのみ全角に変更")) s = MG_HankakuToZenkakuAB(s);
  else if (EqualsCI(labels.hankaku, "数字とアルファベットを全角に変更")) s = MG_HankakuToZenkakuSujiAB(s);

  int unit = 1;
  if (EqualsCI(labels.code, "Unicode(UTF-16LE)")) {
    s = FromUtf8(s, Encoding::UTF16LE);
    unit = 2;
  } else if (EqualsCI(labels.code, "SHIFT_JIS")) {
    s = FromUtf8(s, Encoding::ShiftJIS);
  } else if (EqualsCI(labels.code, "EUC-JP")) {
    s = FromUtf8(s, Encoding::EUCJP);
  } else if (EqualsCI(labels.code, "JIS")) {
    s = FromUtf8(s, Encoding::ISO2022JP);
  }
  return ConvertLineEnds(s, labels.kaigyo, unit);
}

}  // namespace yomi::dl
