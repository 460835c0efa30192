// What the windows make of the records of a novel API answer, for the answer fuzz targets:
// the queue row, the search row (with the record written back as JSON) and the short
// information text, for both the general and the adult site.
#pragma once
#include <cstddef>
#include <string>

#include "fuzz/require.h"
#include "sites/api_records.h"

inline void ReadAnswerRecords(const yomi::sites::Json& answer) {
  using namespace yomi::sites;
  Require(answer.is_array());
  for (size_t i = 1; i < answer.size(); ++i) {
    const Json& record = answer[i];
    if (!record.is_object()) continue;
    for (bool adult : {false, true}) {
      Require(QueueRowCells(record, adult).size() == 7);
      Require(SearchRowCells(record, adult).size() == 8);
      InfoTextShort(ReadWork(record, adult));
    }
  }
}
