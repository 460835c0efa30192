// The clock of a download: pauses between episode requests and waits between the works of
// a batch, and the pieces of an episode request that do not need the window.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace yomi::dl {

inline constexpr int kReceivedStepMs = 10;   // received file -> mark and pause
inline constexpr int kQueueCheckMs = 1000;   // queue counter and button states
inline constexpr int kCountDownStepMs = 1000;

// Pause (ms) after the row with 0-based index `index` was marked, before the next request.
int PauseAfterMs(int64_t index, bool skipped, bool hidden);

// Seconds to wait before the next queued work. `queued` is the number of works still in the
// queue after the current one was taken.
int64_t BatchWaitSeconds(int64_t queued, bool hidden, bool afterPdf);

// Address of a Narou episode request: base + "?no=" ... with the three option values.
std::string EpisodeRequestUrl(std::string_view base, std::string_view number,
                              std::string_view hankaku, std::string_view code,
                              std::string_view kaigyo);

// "https://" + PDF service host + "/" + identifier + "/main.pdf".
std::string PdfUrl(std::string_view ncode);

}  // namespace yomi::dl
