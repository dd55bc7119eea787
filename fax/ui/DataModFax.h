#pragma once
// The data module's fax part: the modem port, the send-fax and receive-fax components with their
// status display, converter and log, and the fax handlers of the main window and the tray: faxing
// the current document, receiving a fax, the fax logs and the fax viewing windows, and the
// components' finish and error events. The port is open only while a fax runs: the finish event
// closes it.

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "fax/FaxComponents.h"
#include "fax/FaxConverter.h"
#include "fax/status/FxFaxStatus.h"
#include "platform/serial/ComPort.h"
#include "platform/ui/InputHold.h"

class QWidget;
namespace kw::db {
class TDataSource;
class TTable;
}  // namespace kw::db
namespace kw::words {
class TkwRichEdit;
}

namespace kw::fax {

// What the fax flows read of the settings window.
struct TFaxSettings {
  int ComPortIndex = 0;  // 0..3: COM1..COM4
  bool ToneDial = true;
  QString Sender;     // the fax header's sender
  QString StationID;  // the station's own fax number
  QString CoverPage;  // a cover page file, used when it exists
};

// The document "Fax this document" sends: the current document tab's caption and editor, and the
// main window's hidden staging editor.
struct TFaxDocument {
  QString TabCaption;
  kw::words::TkwRichEdit* RichEdit = nullptr;
  kw::words::TkwRichEdit* RichEditLoad = nullptr;
};

class TDataModFax : public QObject {
  Q_OBJECT
 public:
  // `contacts` with `source` is the data module's contacts table, where the recipient is picked.
  TDataModFax(kw::db::TTable& contacts, kw::db::TDataSource& source, QObject* owner = nullptr);
  ~TDataModFax() override;

  // The display and the log outlive the components that link them.
  kw::serial::TFxComPort ComPort;
  TFxFaxStatus FaxStat;
  TFxFaxLog FaxLog;
  TFxSendFax SendFax;
  TFxReceiveFax RecvFax;
  TFxFaxConverter FaxConv;

  // The settings window's fax and modem settings.
  std::function<TFaxSettings()> Settings;
  // The owner of the windows the handlers open (the main window).
  std::function<QWidget*()> MainWindow;

  // True when the modem port of the settings cannot be opened: in use, or missing.
  QString ComPortBusy();  // empty when the port is free, else what the user is told
  void BtnFaxClick(const TFaxDocument& document);
  void BtnRecvFaxClick();
  void BtnSentFaxLogClick();
  void BtnRecvFaxLogClick();
  void BtnViewSentFaxesClick();
  void BtnViewRecvFaxesClick();

  // Exit during a fax: asks whether to end it; on yes the fax is cancelled and `exit` runs once it
  // has finished (port closed, log written). True when nothing runs and the exit can go on now.
  bool EndFaxBeforeExit(const std::function<void()>& exit);
  // True while an exit waits for the fax to end.
  bool ExitPending() const { return static_cast<bool>(exitAfterFax_); }

  void SendFaxFaxError(TFxAbstractFax* cp, int errorCode);
  void RecvFaxFaxError(TFxAbstractFax* cp, int errorCode);
  void SendFaxFaxFinish(TFxAbstractFax* cp, int errorCode);
  void RecvFaxFaxFinish(TFxAbstractFax* cp, int errorCode);

 private:
  // Sets the port number from the settings; false (after bringing the status window forward or
  // saying the port is busy) when no fax can start now.
  bool PortFree(const TFaxSettings& settings);
  // Shows the status window, with its Cancel, for the fax it follows.
  void ShowStatusWindow();
  // The name the fax image takes in Fax-Sent, asked again while it is taken or holds a folder;
  // empty when the user cancels.
  QString FaxFileName(const QString& tabCaption);
  void SendDocument(const TFaxDocument& document, const TFaxSettings& settings, const QString& faxFile);
  // Runs the start of a transfer; false, after saying the port is busy, when the port could not be
  // opened.
  bool StartOnFreePort(const std::function<void()>& start);
  // Holds the windows' input while a fax is started (the conversion and the modem's preparation
  // let events in): the status window keeps its Cancel; a close cancels the fax and exits after.
  kw::ui::TInputHold HoldDuringStart();
  void ShowFaxLog(const QString& path, const QString& caption);
  void NoteFaxError(int errorCode);
  void FaxFinished(int errorCode);
  // The text of a result as the user reads it; a silent modem is named by its port.
  QString ResultText(int errorCode) const;
  QWidget* Owner() const { return MainWindow ? MainWindow() : nullptr; }
  // A fax is being started or runs on the port.
  bool FaxRuns() const;

  kw::db::TTable& contacts_;
  kw::db::TDataSource& source_;
  bool starting_ = false;  // a send is being prepared (the conversion lets events in)
  std::vector<int> errors_;  // errors of the running fax, shown with its result
  std::function<void()> exitAfterFax_;
  bool closedDuringStart_ = false;  // a held window was closed while a fax was being started
};

// The error text of a code as the fax handlers show it: "OK" for 0, at most 80 characters.
QString FaxResultText(int errorCode);

}  // namespace kw::fax
