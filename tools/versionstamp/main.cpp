// kwversionstamp FILE FILEVERSION [--product VERSION] [--os N] [--type N] [--subtype N]
//                [--string [LLLLCCCC\]NAME=VALUE]...
// Writes the version record into the ELF file FILE (replacing an earlier one) through objcopy.
// Versions are up to four decimal numbers joined by dots; string keys without a language and code
// page part get 040904E4 (US English, Windows-1252).

#include "installer/VersionNote.h"
#include "platform/files/TempFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <optional>

namespace {

using kw::installer::TVersionStamp;

// Parts left out stay zero, so "5.1" gives 5, 1, 0, 0. An empty part, as in "1..2", is not a
// number and rejects the whole text, as does a part above 65535.
std::optional<std::array<uint16_t, 4>> ParseVersion(const QString& text) {
  const QStringList parts = text.split(u'.');
  if (parts.isEmpty() || parts.size() > 4) return std::nullopt;
  std::array<uint16_t, 4> version{};
  for (int i = 0; i < parts.size(); ++i) {
    bool ok = false;
    const uint value = parts[i].toUInt(&ok);
    if (!ok || value > 0xFFFF) return std::nullopt;
    version[size_t(i)] = uint16_t(value);
  }
  return version;
}

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const QString& message) {
  QTextStream(stderr) << "kwversionstamp: " << message << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 2) return Fail(QStringLiteral("usage: kwversionstamp FILE FILEVERSION [options]"));
  TVersionStamp stamp;
  const auto fileVersion = ParseVersion(args[1]);
  if (!fileVersion) return Fail(QStringLiteral("bad version ") + args[1]);
  stamp.FileVersion = *fileVersion;
  // The product version follows the file version unless --product overrides it below.
  stamp.ProductVersion = *fileVersion;
  // Options come in pairs of name and value, hence the step of two; the check below keeps args[i +
  // 1] in range.
  for (int i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Fail(QStringLiteral("missing value for ") + args[i]);
    const QString& option = args[i];
    const QString& value = args[i + 1];
    bool ok = true;
    if (option == u"--product") {
      const auto product = ParseVersion(value);
      if (!product) return Fail(QStringLiteral("bad version ") + value);
      stamp.ProductVersion = *product;
    } else if (option == u"--os") {
      // Base 0 accepts C notation: 0x10 is 16, and 010 is octal 8.
      stamp.FileOS = value.toUInt(&ok, 0);
    } else if (option == u"--type") {
      stamp.FileType = value.toUInt(&ok, 0);
    } else if (option == u"--subtype") {
      // A --string value without an equals sign fails this test and ends up as an unknown option.
      stamp.FileSubType = value.toUInt(&ok, 0);
    } else if (option == u"--string" && value.contains(u'=')) {
      QString key = value.section(u'=', 0, 0);
      if (!key.contains(u'\\')) key.prepend(QStringLiteral("040904E4\\"));
      // Only the first equals sign separates, so Comments=a=b stores the value a=b.
      stamp.Strings.append({key, value.section(u'=', 1)});
    } else {
      return Fail(QStringLiteral("unknown option ") + option);
    }
    if (!ok) return Fail(QStringLiteral("bad number ") + value);
  }
  // Must stay in scope until objcopy has finished, because objcopy reads the record by this path.
  kw::files::TempFile note(QStringLiteral("note"), QStringLiteral(".bin"));
  QFile out(note.Path());
  if (!out.open(QIODevice::WriteOnly) || out.write(kw::installer::EncodeVersionNote(stamp)) < 0)
    return Fail(QStringLiteral("cannot write ") + note.Path());
  // Flushes buffered bytes to disk before objcopy opens the file.
  out.close();
  const QString section = QString::fromLatin1(kw::installer::kVersionSectionName);
  QProcess objcopy;
  objcopy.setProcessChannelMode(QProcess::ForwardedChannels);
  // The old section is removed in the same run that adds the new one, so stamping again replaces
  // the record. Given a single file operand, objcopy rewrites that file in place.
  objcopy.start(QStringLiteral("objcopy"),
                {QStringLiteral("--remove-section=") + section, QStringLiteral("--add-section"),
                 section + u'=' + note.Path(), args[0]});
  // The wait also returns false when objcopy could not be started or runs longer than 60 seconds.
  // Its own messages have already reached the console through the forwarded channels.
  if (!objcopy.waitForFinished(60000) || objcopy.exitStatus() != QProcess::NormalExit || objcopy.exitCode() != 0)
    return Fail(QStringLiteral("objcopy failed on ") + args[0]);
  return 0;
}
