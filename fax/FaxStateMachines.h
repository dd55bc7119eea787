#pragma once
// The transmit and receive state machines of the fax engine. Each call of HandleEvent does the work
// of one or more states for one port event and returns; the first call runs on the thread that
// starts the transfer, later ones in the port's dispatcher thread.

#include <memory>

#include "fax/FaxEngine.h"
#include "fax/FaxEngineFiles.h"
#include "fax/FaxFileIo.h"

namespace kw::fax {

class TFaxSendEngine : public TFaxEngine {
 public:
  TFaxSendEngine();
  ~TFaxSendEngine() override;

  void Prepare() override;
  void HandleEvent(unsigned message, int trigger) override;
  int State() const { return state_; }

  bool safeMode = true;  // kept for the component; no state reads it
  int maxSendCount = 50;
  int bufferMinimum = 1000;
  int maxRetries = 2;
  QByteArray headerLine;

 private:
  enum class TRead { Waiting, Complete };
  TRead ReadReply();
  void RunState(bool dataEvent, bool timerEvent);
  void Fail(int code, bool pending = false);
  void BusyHandling();
  bool MorePages() const;
  int NextPage();
  int OpenCover();
  void CloseCover();
  void SendBlankRows(int n);
  void SendBlock(const uint8_t* data, int length);
  void SendRow(const uint8_t* data, int length);
  void PadOutput();
  void RenderTextLine(const QByteArray& text);
  void Put(const uint8_t* data, int length);
  void ArmOutFree();
  void ArmOutEmpty();
  QByteArray ClassCommand(int entry) const { return modem.commands[entry]; }

  std::unique_ptr<TConverterRecord> renderer_;
  int state_ = 1;
  int retries_ = 0;
  TFaxInputFile coverText_;
  bool coverTextOpen_ = false;
  bool userAbort_ = false;
  bool lineGone_ = false;
  bool fileAsked_ = false;  // a file name was asked for: the end of the call is logged
  bool lastPageConfirmed_ = false;  // the remote confirmed the fax's last page: only the goodbye is left
};

class TFaxRecvEngine : public TFaxEngine {
 public:
  TFaxRecvEngine();

  void Prepare() override;
  void HandleEvent(unsigned message, int trigger) override;
  int State() const { return state_; }

  bool oneFax = false;
  bool constantStatus = false;
  int rowTimeoutSecs = kRowTimeLimitSecs;  // how long a page may go without an end of row

 private:
  enum class TRead { Waiting, Complete };
  TRead ReadReply();
  void RunState(bool dataEvent);
  void Fail(int code);
  // Page data of one event: true when the page ended (DLE ETX, or an error in call.errorCode).
  bool ReceivePageData();
  bool Training(bool& good);
  void StartPage();
  // Asks for the received file's name and creates the file; the call is logged from here on.
  int OpenReceivedFile();
  // True when the caller's repeat of a command is listened for rather than the call failed: its
  // carrier ended without a frame (we listened late), or it is on the air where its training or
  // page should be (it missed our answer).
  bool ListenForRepeatedCommand();
  // Answers a repeated post-page command with MCF again (the caller missed ours); the page is in.
  void ConfirmPageAgain();
  // The fax is received and logged: only the goodbye is left.
  bool FaxInWhole() const;
  // Hangs up and ends the call of a fax in whole: it stays received, logged once.
  void EndFaxInWhole();
  void FinishReceivedFile();

  bool statusShown_ = false;
  int lastDataChar_ = 255;
  int documentState_ = 0;
  int state_ = 1;
  int initialState_ = 1;
  int64_t trainingAll_ = 0;
  bool trainingGood_ = false;  // the last training check passed
  int64_t trainingNonZero_ = 0;
  bool trainingDle_ = false;  // the last training byte read was a DLE
  bool pageOpen_ = false;  // a page header was written and the page is not yet ended
  // The caller's command carrier was heard, and how often a repeat was listened for since the
  // call was answered or the last page ended.
  bool commandCarrier_ = false;
  int repeatsHeard_ = 0;
  // The negative answer going out is RTN for a page that never came, not FTT for a failed training.
  bool pageMissed_ = false;
  // A page of noise never ends by itself: it ends when no row ends in time, or with more rows than
  // the page's length allows.
  TRowCounter rows_;
  TFaxTimer rowTimer_;
  int maxRows_ = 0;
  bool userAbort_ = false;
  bool lineGone_ = false;  // the port's device hung up: the run ends
  bool fileAsked_ = false;  // a file name was asked for: the end of the call is logged
  bool callAnswered_ = false;  // the call was answered: its end is logged, also on a cancel
};

}  // namespace kw::fax
