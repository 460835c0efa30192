/*
 * Turns the numeric codes of the novel API into their Japanese labels by a straight search through
 * one of three constant tables, each a list of code and label pairs; a code no table holds gives
 * an empty string rather than an error.
 */
#include "text/api_codes.h"

namespace yomi {

namespace {

struct CodeLabel {
  std::string_view code;
  std::string_view label;
};

// The array size N is taken from the table passed in, so each table needs no separate count; rows
// are tried in order and the first equal code wins.
template <size_t N>
std::string Lookup(const CodeLabel (&table)[N], std::string_view code) {
  // Codes are decimal digits, so an exact comparison equals one that ignores case.
  for (const CodeLabel& row : table)
    if (row.code == code) return std::string(row.label);
  // A miss, such as "103" in the genre table or "2" in the end-state table, gives "".
  return {};
}

constexpr CodeLabel kGenre[] = {
    {"101", "異世界〔恋愛〕"},
    {"102", "現実世界〔恋愛〕"},
    {"201", "ハイファンタジー〔ファンタジー〕"},
    {"202", "ローファンタジー〔ファンタジー〕"},
    {"301", "純文学〔文芸〕"},
    {"302", "ヒューマンドラマ〔文芸〕"},
    {"303", "歴史〔文芸〕"},
    {"304", "推理〔文芸〕"},
    {"305", "ホラー〔文芸〕"},
    {"306", "アクション〔文芸〕"},
    {"307", "コメディー〔文芸〕"},
    {"401", "VRゲーム〔SF〕"},
    {"402", "宇宙〔SF〕"},
    {"403", "空想科学〔SF〕"},
    {"404", "パニック〔SF〕"},
    {"9901", "童話〔その他〕"},
    {"9902", "詩〔その他〕"},
    {"9903", "エッセイ〔その他〕"},
    {"9904", "リプレイ〔その他〕"},
    {"9999", "その他〔その他〕"},
    {"9801", "ノンジャンル〔ノンジャンル〕"},
};

constexpr CodeLabel kEnd[] = {
    {"0", "完結済"},
    {"1", "連載中"},
};

constexpr CodeLabel kNocGenre[] = {
    {"1", "ノクターンノベルズ（男性向け）"},
    {"2", "ムーンライトノベルズ（女性向け）"},
    {"3", "ムーンライトノベルズ（BL）"},
    {"4", "ミッドナイトノベルズ（大人向け）"},
};

}  // namespace

// Each public function only picks its table; the code is compared as written, so " 101" or "0101"
// gives "".
std::string MG_API_genre(std::string_view code) { return Lookup(kGenre, code); }
std::string MG_API_end(std::string_view code) { return Lookup(kEnd, code); }
std::string MG_API_nocgenre(std::string_view code) { return Lookup(kNocGenre, code); }

}  // namespace yomi
