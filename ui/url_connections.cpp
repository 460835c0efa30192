/*
 * Resets a DownloadURL's file fields and headers; FilenameType keeps its value.
 */
#include "ui/url_connections.h"

void DownloadURL::MP_Initialize() {
  DownloadFileName.clear();
  DownloadFile.clear();
  ClearRequestHeaders();
}
