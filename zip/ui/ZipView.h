#pragma once
// Copies of archive entries opened for viewing with the desktop's handler: they live in a private
// folder (mode 0700) of the archiver window, carry no execute permission and are removed when the
// window shows another archive or closes. Programs and scripts are not handed to the desktop.

#include <QHash>
#include <QString>
#include <memory>

class QTemporaryDir;

namespace kw::zip {

class TZipViewFolder {
 public:
  TZipViewFolder();
  ~TZipViewFolder();
  TZipViewFolder(const TZipViewFolder&) = delete;
  TZipViewFolder& operator=(const TZipViewFolder&) = delete;

  // The folder, made on first use. Throws kw::Exception when it cannot be made.
  QString Path();
  // The copy made before of the entry known as `entryName`; empty when there is none.
  QString CopyOf(const QString& entryName) const;
  // Records the copy and makes it readable and writable by the owner only.
  void Remember(const QString& entryName, const QString& copy);
  // Deletes every copy and the folder.
  void Clear();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QHash<QString, QString> copies_;
};

// True for programs, scripts and launchers: the desktop's handler might run them.
bool IsProgramOrScript(const QString& path);

}  // namespace kw::zip
