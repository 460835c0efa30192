// The check of the fuzz targets: a property that does not hold stops the run as a finding.
#pragma once

inline void Require(bool holds) {
  if (!holds) __builtin_trap();
}
