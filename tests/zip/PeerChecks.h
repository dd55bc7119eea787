#pragma once
// Archives written by our zip writer, read back by the peers: Info-ZIP unzip, 7z and python3's
// zipfile.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>

namespace kw::zip::test {

QByteArray Md5(const QByteArray& data);

// Entry name -> md5 and comment, through python's zipfile (after testzip).
std::map<QString, std::pair<QByteArray, QString>> PythonEntries(const QString& zipPath, const QString& password = {},
                                                                QString* zipComment = nullptr);

// Writes an archive with python3's zipfile: `body` runs with `z` open for writing, e.g.
// "z.writestr('a.txt', 'a')". Duplicate names are written without a warning.
void PythonWrites(const QString& zipPath, const QString& body);

// unzip -t, 7z t and python's zipfile accept the archive, and it holds exactly `expected`
// (entry name -> bytes).
void ExpectPeersRead(const QString& zipPath, const std::map<QString, QByteArray>& expected,
                     const QString& password = {});

// Renames the parts as Info-ZIP names split archives (.z01, .z02, ..., .zip for the last), joins
// them with `zip -s 0` into workDir/join/joined.zip and checks that with every peer.
void ExpectPartsJoinClean(const QStringList& parts, const QString& workDir,
                          const std::map<QString, QByteArray>& expected, const QString& password = {});

}  // namespace kw::zip::test
