// The folder worker of the file-download socket. Only the folder levels are made on the
// worker thread, from copies of the socket's values; everything that touches the socket,
// the target file or the owner runs back on the socket's own thread, tagged with the
// transfer it belongs to, and is dropped when that transfer is over.
#include <QMetaObject>
#include <QRunnable>

#include "net/download_file.h"
#include "net/download_layout.h"
#include "net/download_socket.h"
#include "net/download_socket_private.h"
#include "platform/safe_path.h"
#include "platform/services.h"

using namespace yomi;

void DownloadSocket::MP_DirectoryCreate(const std::string& folder, const std::string& url) {
  auto job = std::make_shared<DirectoryCreateThread>();
  job->transfer = ++p_Transfer;
  job->f = folder;
  job->inURL = dl::StripUserInfo(url);
  job->myDirectory = DirectorySave;
  job->ScriptSelDLFolder = ScriptSelDLFolder;
  job->CRLF = CRLF;
  job->today = p_Today ? p_Today() : QDate::currentDate();
  job->resume = ResumeCheck;
  DownloadDirectoryThread = job;
  if (job->resume) {
    // The worker of a continued file makes no folder: the first one did.
    QMetaObject::invokeMethod(
        this, [this, job] { Event_Run(job, DirectoryLayoutResult{}); }, Qt::QueuedConnection);
    return;
  }
  DCThread layout;
  layout.f = job->f;
  layout.inURL = job->inURL;
  layout.myDirectory = job->myDirectory;
  layout.ScriptSelDLFolder = job->ScriptSelDLFolder;
  layout.CRLF = job->CRLF;
  layout.today = job->today;
  p_Workers.start([this, job, layout]() mutable {
    DirectoryLayoutResult r = layout.Run();
    QMetaObject::invokeMethod(this, [this, job, r] { Event_Run(job, r); }, Qt::QueuedConnection);
  });
}

void DownloadSocket::Event_Run(const std::shared_ptr<DirectoryCreateThread>& job,
                               const DirectoryLayoutResult& layout) {
  auto current = [&] { return DownloadDirectoryThread == job && job->transfer == p_Transfer; };
  if (!current()) return;
  if (layout.directoryAllError) {
    Services().MsgBox("Error<MP_DirectoryAll>");
    if (!current()) return;
  }
  bool restart = d->restartFromZero;
  if (!job->resume) {
    DownloadFolder = layout.SaveFolder;
    if (layout.baseAbsent) {
      MP_Error(kDlFolderMissing, 0);
      return;
    }
    FileName = SafeName(FileName);
    DownloadItem = SafeChild(DownloadFolder, FileName);
    // The file stays inside the base folder, also when a level found on the way is a link.
    if (layout.layoutFailed || !PathInside(job->f, DownloadItem)) {
      MP_Error(kDlFileMissing, 0);
      return;
    }
  }
  bool resume = false;
  if (!restart) {
    bool check = MP_FileCheck();
    if (!current()) return;  // the check reported an error and reset the socket
    if (check && !ResumeCheck) {
      ResumeCheck = true;
      p_Net->Close();
      FirstBuffer.clear();
      SecondBuffer.clear();
      TrueDownloadCheck = false;
      DownloadDirectoryThread.reset();
      ++p_Transfer;  // nothing of the first connection may reach the socket any more
      MP_DownloadStart2(DownloadFolder);
      return;
    }
    if (check) {
      resume = true;
    } else {
      ResumeCheck = false;
    }
  } else {
    ResumeFileSize = 0;
  }
  if (DownloadItem.empty()) {
    MP_Error(kDlFileMissing, 0);
    return;
  }
  DownloadStream = std::make_unique<DownloadFile>(
      DownloadItem, resume ? DownloadFile::Mode::Append : DownloadFile::Mode::Create);
  if (!DownloadStream->Ok()) {
    DownloadStream.reset();
    MP_Error(kDlFileMissing, 0);
    return;
  }
  MP_DownloadStartInfo(TotalFileSize, ResumeFileSize, FileName);
  if (!current()) return;
  HandBack();
}

void DownloadSocket::HandBack() {
  const uint64_t transfer = p_Transfer;
  std::string text = FirstBuffer + SecondBuffer;
  FirstBuffer.clear();
  SecondBuffer.clear();
  DownloadCheck = true;
  std::string body(dl::BodyAfterHeader(text));
  text.clear();
  MP_FileSave(body);
  if (transfer != p_Transfer) return;
  // What arrived while the target was prepared waits in the connection.
  Event_DataAvailable();
  if (transfer != p_Transfer) return;
  if (d->pendingError) {
    d->pendingError = false;
    d->lastError = d->pendingErrorCode;
    // Bytes still in the connection are part of the body.
    Event_DataAvailable();
    if (transfer != p_Transfer) return;
    Event_Error();
  }
}
