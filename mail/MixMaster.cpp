/*
 * Runs an external remailer program over a text and turns a saved chain of names into the
 * arguments it takes. A settings line is split into names, the names are looked up in the rows
 * read from the list file, and the resulting route gives the positions that MixWrap passes on.
 * MixWrap exchanges data with the program through two fixed file names in the caller's work
 * folder, so two runs at once need different folders.
 */
#include "mail/MixMaster.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/shell/Shell.h"
#include "platform/text/CodePages.h"

namespace kw::mail {

namespace {

// Removes a file of the run whatever happens to it.
struct TRemoveOnExit {
  QString path;
  ~TRemoveOnExit() { QFile::remove(path); }
};

}  // namespace

// Without a slash lastIndexOf gives -1, so left(0) returns an empty string; "/opt/mix/mix" gives
// "/opt/mix/".
QString MixFolder(const QString& mixExe) { return mixExe.left(mixExe.lastIndexOf(QLatin1Char('/')) + 1); }

bool MixInstalled(const QString& mixExe) {
  // MIXPATH must carry no slash at its end: "/opt/mix/" would become "/opt/mix//" below and match
  // no folder.
  const QString folder = MixFolder(mixExe);
  const QString mixPath = qEnvironmentVariable("MIXPATH").left(255);
  // Folder names compare with case: /opt/mix and /opt/Mix are two folders.
  if (folder.isEmpty() || mixPath + QLatin1Char('/') != folder) return false;
  if (!QFileInfo(mixExe).isFile()) return false;
  for (const char* name : {"type2.lis", "pubring.mix", "mixrand.bin"})
    if (!QFileInfo(folder + QLatin1String(name)).isFile()) return false;
  return true;
}

TRemailer RemailerFromLine(const QString& line) {
  const qsizetype blank = line.indexOf(QLatin1Char(' '));
  if (blank < 0) return {QString(), QString()};
  // The cut comes before the trim, so blanks at the front count towards the 64 characters.
  const QString rest = line.mid(blank + 1).left(64).trimmed();
  return {line.left(blank), rest.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty)};
}

QList<TRemailer> ReadRemailerList(const QString& file) {
  QFile in(file);
  QList<TRemailer> rows;
  if (!in.open(QIODevice::ReadOnly)) return rows;
  const QByteArray text = in.readAll();
  for (QByteArray line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // A line that yields no name still becomes a row, because RouteOfChain takes a row's index
    // plus one as its position in the list.
    rows.append(RemailerFromLine(kw::text::AnsiToUnicode(line)));
  }
  // The text's last line break ends a line; it starts none.
  if (text.endsWith('\n')) rows.removeLast();
  return rows;
}

QStringList ChainFromLine(const QString& line) {
  QStringList chain = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (chain.size() > kMaxMixChain) chain.resize(kMaxMixChain);
  return chain;
}

QString ChainToLine(const QStringList& chain) {
  QString line;
  for (const QString& name : chain) line += name + QLatin1Char(' ');
  return line;
}

TMixRoute RouteOfChain(const QStringList& chain, const QList<TRemailer>& remailers) {
  TMixRoute route;
  for (qsizetype i = 0; i < chain.size(); ++i) {
    const auto row = std::find_if(remailers.begin(), remailers.end(),
                                  [&](const TRemailer& r) { return r.Name == chain[i]; });
    // With rows a, b, c the chain "c x a" gives positions 3 and 1. Of two rows with one name the
    // first is taken.
    if (row == remailers.end()) continue;
    route.Positions << QString::number(row - remailers.begin() + 1);
    if (i == 0) route.FirstAddress = row->Address;
  }
  return route;
}

QStringList MixArguments(const QString& input, const QString& subject, const QString& output, const QString& to,
                         const QStringList& positions) {
  return QStringList{input, QStringLiteral("-s"), subject, QStringLiteral("-o"), output, QStringLiteral("-to"), to,
                     QStringLiteral("-l")} +
         positions;
}

QByteArray MixWrap(const QString& mixExe, const QString& workFolder, const QByteArray& text, const TMixRoute& route,
                   const QString& subject, const QString& to) {
  const QString input = workFolder + QStringLiteral("/theFile");
  const QString output = workFolder + QStringLiteral("/MixFile");
  const TRemoveOnExit removeInput{input}, removeOutput{output};
  // A packet left by an earlier run would otherwise be read as this one's: success is judged by
  // the output file alone.
  QFile::remove(output);
  {
    // The inner block closes the file before the program opens it.
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush())
      throw EMixError(QStringLiteral("Cannot write ") + input + QStringLiteral(": ") + file.errorString());
  }
  kw::shell::TRunRequest request;
  request.Program = mixExe;
  request.Arguments = MixArguments(input, subject, output, to, route.Positions);
  request.Show = kw::shell::TShowMode::Visible;
  kw::shell::RunAndWait(request);
  QFile packet(output);
  if (!packet.open(QIODevice::ReadOnly)) throw EMixError(QStringLiteral("MixMaster could not create output file"));
  return packet.readAll();
}

}  // namespace kw::mail
