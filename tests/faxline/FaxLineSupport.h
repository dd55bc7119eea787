#pragma once
// The simulated fax line of the tests: a spandsp Class 1 modem on a pseudo-terminal, opened as COM1
// (and COM2 for a joined pair), with helpers that read the modem's replies as the engine does.

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <climits>
#include <memory>
#include <vector>

#include "fax/FaxComponents.h"
#include "fax/FaxEngine.h"
#include "fax/FaxModem.h"
#include "tests/fax/FaxTestSupport.h"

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
  // True once the program has written a line that starts with `word` (the main thread's messages run
  // meanwhile); false when none came within `ms`.
  bool WaitLine(const QByteArray& word, int ms);
  // Ends the program's standard input: a scripted modem then closes its side of the line.
  void CloseInput() { process_.closeWriteChannel(); }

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

// What a component reported, collected on the main thread.
struct TRecorder {
  int finish = INT_MIN;
  std::vector<int> errors;
  std::vector<int> statuses;
  std::vector<kw::fax::TFaxLogCode> logs;
  void Attach(kw::fax::TFxAbstractFax& fax);
  // Runs the main thread's messages until the finish event; false when it did not come within `ms`.
  bool WaitFinish(int ms);
  // True when `phases` occur in this order among the statuses seen.
  bool InOrder(const std::vector<int>& phases) const;
  // The first error reported, for failure messages.
  int FirstError() const { return errors.empty() ? 0 : errors.front(); }
};

// The pages of a G3 TIFF (or of several) as rasters of `width` pixels; the pages are split into `folder`.
std::vector<kw::fax::test::TRaster> TiffPages(const QStringList& tiffs, const QString& folder, int width = 1728);

// `count` rows of `page` from row `first`; all white when the page is shorter.
kw::fax::test::TRaster Rows(const kw::fax::test::TRaster& page, int first, int count);

// Each page of a KFX file as a G3 TIFF of its own in `folder` (at 98 or 196 lines an inch).
QStringList PageTiffs(const kw::fax::test::TKfxContents& kfx, const QString& folder, bool fine);

}  // namespace kw::test
