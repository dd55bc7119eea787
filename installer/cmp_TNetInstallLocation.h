#pragma once
// Network install locations: an HTTP or FTP server holding archives of a net distribution, with its
// login data. Download copies one file into a local file, reporting progress after every block and
// handling pending events so a Cancel button can set NetDownloadAborted. HTTP (1.0) and passive-mode
// FTP are small clients of ours on TCP sockets read on the calling thread, so what a download holds
// of a server's data is bounded by the sockets' read buffers, however the threads are scheduled.

#include "installer/cmp_TComponent.h"
#include "platform/core/Exception.h"

#include <QString>
#include <functional>
#include <memory>

namespace kw::installer {

class ENIL : public kw::Exception {
 public:
  using kw::Exception::Exception;
};
#define KW_ENIL(Class, Base)   \
  class Class : public Base {  \
   public:                     \
    using Base::Base;          \
  }
KW_ENIL(ENIL_OpenSession, ENIL);
KW_ENIL(ENIL_OpenService, ENIL);
KW_ENIL(ENIL_FailDataQuery, ENIL);
KW_ENIL(ENIL_ReadFile, ENIL);
KW_ENIL(ENIL_FileNotFound, ENIL);
KW_ENIL(ENIL_FTP, ENIL);
KW_ENIL(ENIL_FTPSetDir, ENIL_FTP);
KW_ENIL(ENIL_FTPOpenFile, ENIL_FTP);
KW_ENIL(ENIL_FTPCloseFile, ENIL_FTP);
KW_ENIL(ENIL_HTTP, ENIL);
KW_ENIL(ENIL_HTTPOpenFile, ENIL_HTTP);
KW_ENIL(ENIL_HTTPSendRequest, ENIL_HTTP);
KW_ENIL(IENetList, ENIL);
#undef KW_ENIL

class ENIL_WriteDestFile : public kw::Exception {
 public:
  using Exception::Exception;
};
// The downloaded file does not carry the digest the build recorded for it.
class ENIL_DigestMismatch : public kw::Exception {
 public:
  using Exception::Exception;
};

enum TInternetProtocol { ipFTP, ipHTTP };

class TCustomNetInstallLocation;

struct TLoginInformation {
  bool Anonymous = true;
  QString Directory;
  QString Hostname;  // "host" or "host:port"
  // Never part of the script: asked for or read from a setting when the download needs it.
  QString Password;
  TInternetProtocol Protocol = ipHTTP;
  QString Username;
};

// Progress of a download: the remote name, the block just received, its size, the size announced by
// the server (0 when unknown) and the bytes received so far.
using TDownloadProgress =
    std::function<void(const QString& remoteFile, const QByteArray& buffer, int blockSize, int fileSize, int bytesSoFar)>;

// Asks for the password of a non-anonymous login (host, user); false when the user declines.
using TPasswordQuery = std::function<bool(const QString& host, const QString& user, QString& password)>;

// What a download may bring beyond the size its caller worked out for it.
inline constexpr qint64 kDownloadMargin = qint64(1) << 20;

class TCustomNetInstallLocation : public TComponent {
 public:
  explicit TCustomNetInstallLocation(QObject* owner);
  ~TCustomNetInstallLocation() override;

  TLoginInformation LoginInformation;
  std::function<void(TCustomNetInstallLocation&)> BeforeConnect, AfterConnect, BeforeDownload;
  std::function<void(TCustomNetInstallLocation&, bool aborted)> AfterDownload;
  TDownloadProgress DataReceived;
  // Set by the downloading install object for the time of its download.
  TDownloadProgress Receiver;
  // Milliseconds without any progress after which a transfer fails; past them a transfer's data must
  // keep coming at a modem's pace, so a server dripping it ends too.
  int TimeoutMs = 60000;
  // A download growing beyond this many bytes fails: the archives address at most 2 GB.
  qint64 MaxFileSize = INT32_MAX;

  // Copies the server's file `remoteName` into `localFileName` (created anew). A download stopped
  // by NetDownloadAborted, also while it waits on a silent server, returns normally with what it
  // has. A server that sends more than it announced, more than `sizeLimit` (when above 0: the most
  // the file can need) or more than MaxFileSize fails with ENIL_ReadFile saying so; nothing beyond
  // the limit is written. Throws the ENIL family.
  virtual void Download(const QString& remoteName, const QString& localFileName, qint64 sizeLimit = 0);

 private:
  void DownloadHttp(const QString& remoteName, QIODevice& out, qint64 sizeLimit);
  void DownloadFtp(const QString& remoteName, QIODevice& out, qint64 sizeLimit);
  // The most bytes a download may bring: the least of the announced size (when above 0), the
  // caller's limit (when above 0) and MaxFileSize.
  qint64 DownloadLimit(qint64 announced, qint64 sizeLimit) const;
  // Counts a block received into `soFar`, fails past `limit`, reports it, handles pending events
  // and writes it to `out`; false when the user stopped the download meanwhile.
  bool TakeBlock(const QString& remoteName, const QByteArray& block, int fileSize, qint64& soFar, qint64 limit, QIODevice& out);
  // The error of a server that sent more than `limit` bytes.
  QString TooMuchData(const QString& remoteName, qint64 limit) const;
  // Completes a message as "message. Error message NAME. Server HOST. Response from server TEXT".
  QString Detailed(const QString& message, int errorCode) const;
  QString LoginPassword();

  QString lastResponse_;
};

class TNetInstallLocation : public TCustomNetInstallLocation {
 public:
  explicit TNetInstallLocation(QObject* owner) : TCustomNetInstallLocation(owner) {}
};

// With Anonymous: a host is given; without: a host, user name or password is given.
bool IsLoginFilled(const TLoginInformation& login);
// "/" for a blank directory, else the directory with "\" turned into "/".
QString ServerPath(const QString& directory);
// The Windows internet error name of a code, or "Unregistered error code".
QString InternetErrorName(int code);

// Set when the user cancels in the copy window; every later download stops after its first block.
extern bool NetDownloadAborted;
// How a password missing from the login is obtained (the dialogs set it).
extern TPasswordQuery NetPasswordQuery;
// The setting a password may be read from: the string value named after the host under this key of
// the current user.
inline constexpr char kNetPasswordKey[] = "\\Software\\Brackwell\\Install\\Passwords";

// The SHA-256 digest of a file, in lower-case hexadecimal; empty when it cannot be read.
QString FileDigest(const QString& path);

}  // namespace kw::installer
