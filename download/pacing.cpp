/*
 * Holds the stateless pieces of download timing and the building of request addresses.
 */
#include "download/pacing.h"

#include "platform/hosts.h"
#include "text/urlencode.h"

namespace yomi::dl {

// Checks run in order: a skipped row always gets 10 ms, every tenth index (10, 20, ...) and index
// 8 get 5000 ms even when hidden, and the rest get 1000 ms or 10 ms when hidden.
int PauseAfterMs(int64_t index, bool skipped, bool hidden) {
  if (skipped) return 10;
  if (index == 0) return hidden ? 10 : 1000;
  if (index > 0 && index % 10 == 0) return 5000;
  if (index == 8) return 5000;
  return hidden ? 10 : 1000;
}

int64_t BatchWaitSeconds(int64_t queued, bool hidden, bool afterPdf) {
  if (afterPdf || hidden) return 10;
  // One minute per queued work: 3 queued works wait 180 s.
  return queued * 60;
}

std::string EpisodeRequestUrl(std::string_view base, std::string_view number,
                              std::string_view hankaku, std::string_view code,
                              std::string_view kaigyo) {
  std::string url(base);
  // Each value is URL-encoded, so Japanese labels are valid in the query.
  url += "?no=" + URLencode(number);
  url += "&hankaku=" + URLencode(hankaku);
  url += "&code=" + URLencode(code);
  url += "&kaigyo=" + URLencode(kaigyo);
  return url;
}

std::string PdfUrl(std::string_view ncode) {
  return std::string("https://") + hosts::kPdfService + "/" + std::string(ncode) + "/main.pdf";
}

}  // namespace yomi::dl
