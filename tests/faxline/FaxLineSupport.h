#pragma once
// The simulated fax line of the tests: a spandsp Class 1 modem on a pseudo-terminal, opened as COM1
// (and COM2 for a joined pair), with helpers that read the modem's replies as the engine does.

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "fax/FaxEngine.h"
#include "fax/FaxModem.h"

namespace kw::test {

class TFaxLine {
 public:
  // Starts `faxline` with `args`; the pseudo-terminals become $KW_COM1 (and $KW_COM2).
  explicit TFaxLine(const QStringList& args);
  // Any line program that names its terminal the same way (the scripted Class 2 modem).
  TFaxLine(const QString& program, const QStringList& args);
  ~TFaxLine();
  // The far terminal's "RESULT ..." line; empty when none came within `ms`.
  QByteArray WaitResult(int ms);

 private:
  QProcess process_;
  QByteArray output_;
};

// An engine whose state machine does nothing: the tests drive the routines themselves.
class TBareEngine : public kw::fax::TFaxEngine {
 public:
  explicit TBareEngine(bool sender = true) : TFaxEngine(sender) {}
  void Prepare() override {}
  void HandleEvent(unsigned, int) override {}
};

// A port opened on COMn with the fax settings and an engine bound to it.
struct TLineEnd {
  explicit TLineEnd(int comNumber, bool sender = true);
  kw::serial::TFxComPort port;
  TBareEngine engine;
};

// Waits for the next reply of the kind asked for (lines of other kinds are skipped when `skipOthers`).
QByteArray NextLine(kw::fax::TFaxEngine& e, int ms = 15000);
QByteArray NextFrame(kw::fax::TFaxEngine& e, int ms = 15000);

// A one-page all-white standard-resolution TIFF for a sending terminal (made once with netpbm).
QString WhitePageTiff();

// A private folder for UUCP lock files, so that tests never meet the machine's.
void UsePrivateLockDir();

}  // namespace kw::test
