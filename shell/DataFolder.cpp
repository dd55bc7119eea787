#include "shell/DataFolder.h"

#include "platform/core/Exception.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/EngineLocation.h"
#include "platform/files/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::shell {
namespace {

// The lists the installation ships beside the program, which the suite rewrites.
constexpr const char* kShippedLists[] = {"proxies.txt", "mixfiles.txt"};

[[noreturn]] void CannotCreate(const QString& path) {
  throw Exception(QStringLiteral("I/O error: cannot create %1").arg(path));
}

// Copies the folder `from` with its files and folders (links are not followed) to `to`.
bool CopyTree(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  const QDir source(from);
  for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    const QString target = to + u'/' + entry.fileName();
    if (entry.isDir() ? !CopyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target)) return false;
    // The shipped files are read-only; the copy is the user's to change.
    if (entry.isFile()) QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  }
  return true;
}

// The copy is made beside its place and renamed there: a start cut off during it copies again.
void CopyFolderOnce(const QString& from, const QString& to) {
  if (QFileInfo(to).isDir()) return;
  const QString work = to + QStringLiteral(".partial");
  QDir(work).removeRecursively();
  if (!QFileInfo(from).isDir() ? !QDir().mkpath(work) : !CopyTree(from, work)) CannotCreate(to);
  if (!QDir().rename(work, to)) CannotCreate(to);
}

// A shipped file the user's folder lacks is copied there, the user's to change.
void CopyWhereMissing(const QString& shipped, const QString& own) {
  if (!QFileInfo::exists(shipped) || QFileInfo::exists(own)) return;
  if (!QFile::copy(shipped, own)) CannotCreate(own);
  QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

bool DataFolderIsOwn(const QString& programFolder) {
  struct stat st{};
  return ::stat(QFile::encodeName(programFolder + QStringLiteral("Data")).constData(), &st) == 0 &&
         st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) != 0;
}

QString PrepareDataFolder(const QString& programFolder) {
  // Without a shipped Data there is nothing to copy: the main window tells the data is missing.
  if (!QFileInfo(programFolder + QStringLiteral("Data")).isDir() || DataFolderIsOwn(programFolder)) return programFolder;
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString folder = dataHome + u'/' + QFileInfo(QDir::cleanPath(programFolder)).fileName() + u'/';
  // Private before anything is copied in: it holds the user's contacts, letters and mail.
  if (!QDir().mkpath(dataHome) || !files::KeepPrivate(folder)) CannotCreate(folder);
  CopyFolderOnce(programFolder + QStringLiteral("Data"), folder + QStringLiteral("Data"));
  for (const char* name : kUserFolders)
    CopyFolderOnce(programFolder + QString::fromLatin1(name), folder + QString::fromLatin1(name));
  for (const char* name : kShippedLists)
    CopyWhereMissing(programFolder + QString::fromLatin1(name), folder + QString::fromLatin1(name));
  // The spell checker writes its user dictionaries at the end of every check: each user has his
  // own, starting from the words the installation ships beside the dictionaries.
  const QString dict = folder + QStringLiteral("Dict/");
  if (!QDir().mkpath(dict)) CannotCreate(dict);
  for (const QFileInfo& shipped : QDir(programFolder + QStringLiteral("Dict")).entryInfoList({QStringLiteral("*.usr")}, QDir::Files))
    CopyWhereMissing(shipped.filePath(), dict + shipped.fileName());
  if (const QString aliases = db::UserAliasFileName(); !aliases.isEmpty()) {
    db::TEngineConfig config(aliases);
    const QString data = folder + QStringLiteral("Data");
    try {
      if (config.AliasPath(QString::fromLatin1(kDatabaseAlias)) != data) config.SetAlias(QString::fromLatin1(kDatabaseAlias), data);
    } catch (const std::runtime_error&) {
      CannotCreate(aliases);
    }
  }
  return folder;
}

}  // namespace kw::shell
