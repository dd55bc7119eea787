#pragma once
// The external Mixmaster program: its installation, its remailer list (type2.lis), the chain of
// remailers kept in the settings, and the run that wraps an encrypted text for a chain. Mixmaster
// gets its arguments one by one, never through a shell, so a subject or address cannot change what
// runs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/core/Exception.h"

namespace kw::mail {

class EMixError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// A row of the remailer list; its position in the list (from 1) is its line number in type2.lis.
struct TRemailer {
  QString Name;
  QString Address;
  friend bool operator==(const TRemailer&, const TRemailer&) = default;
};

inline constexpr int kMaxMixChain = 6;

// The folder of the Mixmaster program `mixExe`, ending in "/" (empty when the path has no folder).
QString MixFolder(const QString& mixExe);

// True when Mixmaster is installed as the suite needs it: $MIXPATH with "/" appended names the
// program's folder (compared without case), the program exists, and type2.lis, pubring.mix and
// mixrand.bin are in that folder.
bool MixInstalled(const QString& mixExe);

// One line of type2.lis: the name is the text before the first blank; the address is the first
// blank-delimited word of the rest cut to 64 characters. A line without a blank has an empty name.
TRemailer RemailerFromLine(const QString& line);
// Every line of type2.lis as a row; empty when the file cannot be read.
QList<TRemailer> ReadRemailerList(const QString& file);

// The chain kept in the settings: each name followed by one blank.
QStringList ChainFromLine(const QString& line);
QString ChainToLine(const QStringList& chain);

// What a chain turns into: the list positions (from 1) of its names, found as whole names, and the
// first remailer's address. A name missing from the list adds no position.
struct TMixRoute {
  QStringList Positions;
  QString FirstAddress;  // empty when the first name is not in the list
};
TMixRoute RouteOfChain(const QStringList& chain, const QList<TRemailer>& remailers);

// Mixmaster's arguments: INPUT -s SUBJECT -o OUTPUT -to TO -l POSITIONS...
QStringList MixArguments(const QString& input, const QString& subject, const QString& output, const QString& to,
                         const QStringList& positions);

// Runs Mixmaster `mixExe` in a terminal on `text` for the route, with its input and output files in
// `workFolder` (both removed afterwards), and returns the packet it wrote. Throws EMixError
// "MixMaster could not create output file" when it wrote none, and when the files cannot be made.
QByteArray MixWrap(const QString& mixExe, const QString& workFolder, const QByteArray& text, const TMixRoute& route,
                   const QString& subject, const QString& to);

}  // namespace kw::mail
