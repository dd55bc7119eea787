#include "fax/FaxEngineFiles.h"
#include "fax/FaxFrames.h"
#include "fax/FaxModem.h"
#include "fax/FaxStateMachines.h"

#include <utility>

namespace kw::fax {

namespace {

constexpr uint8_t kDc2 = 18;
constexpr int kMaxCharsPerEvent = 10000;
constexpr int kCommandRepeats = 3;  // a caller sends an unanswered command three times

bool IsReceiveReplyState(int state) {
  return (state >= 2 && state <= 8) || (state >= 10 && state <= 12) || state == 15 || (state >= 18 && state <= 24) ||
         state == 27 || state == 28 || (state >= 30 && state <= 34);
}

bool ReceiveRunsNextAtOnce(int state) { return state == 1 || state == 9 || state == 25 || state == 35 || state == 36; }
bool Returns(int state) { return state == 13 || state == 14 || state == 16 || state == 29 || state == 37; }
// States of a call in progress, where NO CARRIER means the remote has gone.
bool InSession(int state) { return (state >= 10 && state <= 12) || state == 15 || state == 18 || state == 20 || state == 21 || state == 28 || state == 30; }

}  // namespace

TFaxRecvEngine::TFaxRecvEngine() : TFaxEngine(false) {}

void TFaxRecvEngine::Prepare() {
  state_ = initialState_;
  call.errorCode = 0;
  call.statusCode = 0;
  userAbort_ = false;
  lineGone_ = false;
  statusShown_ = false;
  StartCallFigures();
  // A receiver that keeps its window shows it (and its Cancel) while the modem is prepared.
  if (constantStatus) {
    SetStatus(1, false);
    statusShown_ = true;
    PostFaxStatus(true, false);
  }
  if ((call.faxClass == fcUnknown || call.faxClass == fcDetect) && !DetectFaxClass(*this)) return FailPreparation();
  if (call.faxClass != fcClass1) SetClass2Commands(*this, call.faxClass == fcClass2_0);
  const bool wasSuspended = port->SetDispatchSuspended(true);
  // A modem that refuses its set-up is reported as the sender reports it.
  auto fail = [&] {
    port->SetDispatchSuspended(wasSuspended);
    FailPreparation();
  };
  if (!InitializeModem(*this)) return fail();
  if (call.faxClass == fcClass1) {
    if (!ModemCommandSync(*this, "AT+FCLASS=1")) return fail();
    SwitchToNormalSpeed(*this);
  } else {
    if (!ModemCommandSync(*this, modem.commands[cmdClass])) return fail();
    SwitchToNormalSpeed(*this);
    if (!ModemCommandSync(*this, "AT+FCR=1")) return fail();
    if (!ModemCommandSync(*this, LocalIdCommand(*this))) return fail();
    if (!ModemCommandSync(*this, QByteArray("AT+FAA=") + modem.faxAndDataChar)) return fail();
  }
  if (call.faxClass == fcClass1) {
    QueryModulations(*this, false);
    while (modem.modulationIndex > 1 && ModulationSpeed(modem.modulationIndex) > modem.desiredSpeed) --modem.modulationIndex;
  }
  call.active = true;
  port->SetDispatchSuspended(wasSuspended);
}

void TFaxRecvEngine::Fail(int code) {
  // A fax in whole and logged stays received: a caller gone or a modem error during the goodbye
  // only ends the call.
  if (FaxInWhole()) return EndFaxInWhole();
  if (code != 0) RaiseFaxError(code);
  state_ = 36;
}

void TFaxRecvEngine::EndFaxInWhole() {
  HangUpModem(*this);
  state_ = 35;
}

TFaxRecvEngine::TRead TFaxRecvEngine::ReadReply() {
  const TReplyKind kind = CollectReply(*this);
  if (kind == TReplyKind::None) return TRead::Waiting;
  if (kind == TReplyKind::Line) {
    if (ReplyHas(*this, "ERROR") && state_ != 33 && state_ != 34) {
      // +FCERROR where the caller's training or page should start: it is sending a command again.
      const bool repeat = call.faxClass == fcClass1 && ReplyHas(*this, "+FCERROR") && (state_ == 15 || state_ == 21);
      if (!repeat || !ListenForRepeatedCommand()) Fail(ecFaxBadModemResult);
    } else if (ReplyHasCommand(*this, rplHangup) && state_ != 34) {
      modem.hangupCode = ParseHangupCode(modem.reply);
      Fail(ecFaxSessionError);
    } else if (call.faxClass == fcClass1 && ReplyHas(*this, "RRIER") && InSession(state_)) {
      const bool cut = (state_ == 12 || state_ == 28) && std::exchange(commandCarrier_, false);
      if (!cut || !ListenForRepeatedCommand()) Fail(ecFaxRemoteHangup);
    }
    return TRead::Complete;
  }
  const TFrameResult frame = HandleFrame(*this);
  if (frame.refused) return TRead::Waiting;
  if (frame.error == ecCancelRequested) {
    if (state_ == 31) call.errorCode = 0;
    else Fail(ecFaxRemoteHangup);
  } else if (frame.negative) {
    DelayMs(200);
    SendFRH(*this);
    state_ = 12;
  }
  return TRead::Complete;
}

// A caller repeats a command it had no answer to, a few times: listen for the repeat.
bool TFaxRecvEngine::ListenForRepeatedCommand() {
  if (++repeatsHeard_ > kCommandRepeats) return false;
  SendFRH(*this);
  commandCarrier_ = false;
  if (state_ != 28) state_ = 12;
  return true;
}

void TFaxRecvEngine::ConfirmPageAgain() {
  modem.finalFrame = false;
  modem.morePages = (modem.lastFrameCode & 0xFE) == fcfMPS;
  SendFTH(*this);
  state_ = 30;
}

bool TFaxRecvEngine::FaxInWhole() const {
  return state_ == 31 || state_ == 32 || state_ == 34 || (state_ == 30 && !file);
}

void TFaxRecvEngine::HandleEvent(unsigned message, int trigger) {
  if (!CommonEvent(message, trigger)) return;
  if (message == kUserAbortMessage) {
    if (state_ == 36 || state_ == 37) return;
    userAbort_ = true;
    if (FaxInWhole()) {
      // The fax is in whole and logged: only the goodbye is cut short, and the run ends with it.
      EndFaxInWhole();
    } else {
      SetStatus(42);
      call.errorCode = ecCancelRequested;
      state_ = 36;
    }
  } else if (state_ == 36 || state_ == 37) {
    return;
  } else if (message == kw::serial::tmLineGone) {
    // What the modem said before it went is taken first: it may have ended the fax.
    if (port->CharReady()) HandleEvent(kw::serial::tmAvail, call.dataTrigger);
    if (state_ == 36 || state_ == 37) return;
    lineGone_ = true;  // no later call can come: the run ends
    // A fax that is in whole, only the goodbye left, stays received and logged once.
    if (FaxInWhole()) state_ = 35;
    else Fail(ecFaxModemGone);
  }
  bool dataEvent = trigger == call.dataTrigger || message == 0;
  for (;;) {
    if (IsReceiveReplyState(state_)) {
      if (dataEvent) {
        if (ReadReply() == TRead::Waiting) return;
      } else if (trigger == call.replyTimer) {
        if (state_ == 10) state_ = modem.retryCounter != 0 ? 13 : (Fail(ecTimeout), 36);
        else if (state_ == 12) state_ = 13;
        else if (state_ == 31 || state_ == 34 || (state_ == 30 && !file)) {
          EndFaxInWhole();  // the fax is in; a caller that never says goodbye still gets the line hung up
        }
        else Fail(ecTimeout);
      } else {
        return;
      }
    } else if (state_ == 26 && trigger == call.replyTimer) {
      Fail(ecTimeout);  // ten seconds without page data
    } else if (state_ == 16 && trigger == call.replyTimer) {
      Fail(ecFaxTrainError);  // the training never ended
    }
    const int ran = state_;
    RunState(dataEvent);
    if (state_ == 37) return;
    // A state that waits for nothing runs at once, whatever ran before it: an end (36) left for a
    // later event would never run, as no event is taken there.
    if (!ReceiveRunsNextAtOnce(state_)) {
      if (Returns(ran)) return;
      if (!ReceiveRunsNextAtOnce(ran) && state_ != 29 && !port->CharReady()) return;
    }
    dataEvent = true;
    trigger = call.dataTrigger;
  }
}

bool TFaxRecvEngine::ReceivePageData() {
  call.errorCode = 0;
  // Data that makes no rows (a modem's noise) ends the page; what came is kept as the failed call's
  // last page.
  if (modem.rowsCounted && rowTimer_.Expired()) {
    RaiseFaxError(ecFaxPageTooLong);
    return true;
  }
  uint8_t c = 0;
  for (int n = 0; n < kMaxCharsPerEvent && port->GetChar(c) == 0; ++n) {
    int rc = 0;
    if (lastDataChar_ == kDle) {
      lastDataChar_ = 255;
      if (c == kEtx) {
        // Class 1 writes the page's tail once it has answered the caller's post-page command.
        if (call.faxClass != fcClass1) FlushReceiveBuffer(*this);
        return true;
      }
      rc = StoreDataByte(*this, c);  // DLE DLE is one DLE; DLE before anything else is dropped
    } else if (c == kDle) {
      lastDataChar_ = kDle;
      continue;
    } else {
      rc = StoreDataByte(*this, c);
    }
    if (rc != 0) {
      if (call.errorCode != rc) RaiseFaxError(rc);
      return true;
    }
    if (!rows_.Take(StoredBitOrder(*this, c))) continue;
    rowTimer_.Start(SecsToTicks(rowTimeoutSecs));
    // More rows than the page length the caller announced: no page ends there.
    if (maxRows_ > 0 && rows_.Rows() > maxRows_) {
      RaiseFaxError(ecFaxPageTooLong);
      return true;
    }
  }
  if (!port->CharReady()) ArmReplyTimer(modem.replyTimeout);
  return false;
}

// Counts training bytes up to DLE ETX; false while the training goes on.
bool TFaxRecvEngine::Training(bool& good) {
  uint8_t c = 0;
  port->Poll(0);
  while (!modem.replyTimer.Expired() && port->GetChar(c) == 0) {
    // A DLE may come at the end of one read and its ETX with the next: the DLE waits for it.
    if (!trainingDle_ && c == kDle) {
      trainingDle_ = true;
      continue;
    }
    const bool afterDle = std::exchange(trainingDle_, false);
    if (afterDle && c == kEtx) {
      good = TrainingGood(trainingAll_, trainingNonZero_);
      return true;
    }
    ++trainingAll_;
    if (c != 0) ++trainingNonZero_;
  }
  return false;
}

void TFaxRecvEngine::StartPage() {
  ++call.currentPage;
  if (documentState_ == 3) {
    CloseFaxFile(*this);
    const int rc = OpenReceivedFile();
    if (rc != 0) return Fail(rc);
  }
  const int rc = StartReceivedPage(*this);
  if (rc != 0) return Fail(rc);
  pageOpen_ = true;
  modem.receiveBufferFill = 0;
  lastDataChar_ = 255;
  ArmReplyTimer(modem.replyTimeout);
  rows_.Reset();
  rowTimer_.Start(SecsToTicks(rowTimeoutSecs));
  maxRows_ = modem.rowsCounted ? MaxPageRows(modem.pageLength, modem.fineResolution) : 0;
  call.bytesThisPage = 0;
  if (call.faxClass != fcClass1) port->PutChar(kDc2);
  SetStatus(24);
  state_ = 26;
}

int TFaxRecvEngine::OpenReceivedFile() {
  fileAsked_ = true;
  const int rc = CreateReceivedFile(*this);
  if (rc == 0) PostFaxLog(flcReceiveStart);
  return rc;
}

void TFaxRecvEngine::FinishReceivedFile() {
  CloseFaxFile(*this);
  PostFaxLog(flcReceiveOK);
  call.faxFile.clear();
  fileAsked_ = false;
  callAnswered_ = false;  // the call is logged as received
}

void TFaxRecvEngine::RunState(bool dataEvent) {
  const bool class1 = call.faxClass == fcClass1;
  auto has = [&](const char* word) { return ReplyHas(*this, word); };
  auto setFlow = [&](bool on) {
    if (!(call.options & afSoftwareFlow)) return;
    if (on) port->SetSWFlowOptions(kw::serial::TSWFlowOptions::swfReceive, 6144, 2048);
    else port->SetSWFlowOptions(kw::serial::TSWFlowOptions::swfNone);
  };
  auto stopReplyTimer = [&] { port->SetTimerTrigger(call.replyTimer, 0, false); };
  // A caller may ring while the modem is set up for the next call: it rings again once we wait.
  auto ringDuringSetup = [&] {
    if (!has("RING")) return false;
    EmptyReply(*this);
    return true;
  };
  auto acceptAndCreate = [&]() -> bool {
    if (!AskAcceptFax()) {
      if (!class1) port->PutString("AT+FKS\r");
      RaiseFaxError(ecFileRejected);
      HangUpModem(*this);
      modem.statusPending = true;
      PostFaxLog(flcReceiveSkip);
      state_ = 36;
      return false;
    }
    const int rc = OpenReceivedFile();
    if (rc != 0) {
      Fail(rc);
      return false;
    }
    documentState_ = 2;
    call.currentPage = 0;
    return true;
  };
  switch (state_) {
    case 1:
      modem.receiveBufferFill = 0;
      lastDataChar_ = 255;
      EmptyReply(*this);
      documentState_ = 3;
      StartCallFigures();
      modem.ringCount = 0;
      modem.fileName.clear();
      call.phoneNumber.clear();
      call.faxFile.clear();
      fileAsked_ = false;
      callAnswered_ = false;
      modem.pageGood = false;
      pageOpen_ = false;
      if (constantStatus && !statusShown_) {
        statusShown_ = true;
        PostFaxStatus(true, false);
      }
      setFlow(false);
      port->SetDTR(true);
      port->SetRTS(true);
      SendModemCommand(*this, class1 ? QByteArray("AT+FCLASS=1") : modem.commands[cmdClass]);
      state_ = class1 ? 2 : 3;
      ArmReplyTimer(modem.replyTimeout);
      return;
    case 2:
      if (ringDuringSetup()) return;
      if (!has("OK")) return Fail(ecFaxInitError);
      SwitchToNormalSpeed(*this);
      stopReplyTimer();
      SetStatus(20);
      EmptyReply(*this);
      state_ = 8;
      return;
    case 3:
      if (ringDuringSetup()) return;
      if (!has("OK")) return Fail(ecFaxInitError);
      SwitchToNormalSpeed(*this);
      SendModemCommand(*this, modem.commands[cmdReceiveCapabilities] + "=1," + SpeedCode(modem.desiredSpeed) + ",0,2,0," +
                                  modem.errorCorrectionChar + ",0,0");
      state_ = call.faxClass == fcClass2_0 ? 4 : 7;
      return;
    case 4:
      if (ringDuringSetup()) return;
      if (!has("OK")) return Fail(ecFaxInitError);
      SendModemCommand(*this, "AT+FLO=2");
      state_ = 5;
      return;
    case 5:
      if (ringDuringSetup()) return;
      if (!has("OK")) return Fail(ecFaxInitError);
      SendModemCommand(*this, "AT+FNR=1,1,1,0");
      state_ = 7;
      return;
    case 7:
      if (ringDuringSetup()) return;
      if (!has("OK")) return Fail(ecFaxInitError);
      stopReplyTimer();
      SetStatus(20);
      EmptyReply(*this);
      state_ = 8;
      return;
    case 8:
      if (has("RING")) {
        EmptyReply(*this);
        if (++modem.ringCount < modem.answerOnRing) return;
        documentState_ = 3;
        if (!statusShown_) {
          statusShown_ = true;
          PostFaxStatus(true, false);
        }
        ArmReplyTimer(modem.replyTimeout);
        state_ = 9;
        return;
      }
      if (has("NO C")) SetStatus(21);
      else if (has("CONNECT")) return Fail(ecFaxDataCall);
      else if (has("VOICE")) return Fail(ecFaxVoiceCall);
      EmptyReply(*this);  // waiting for a call has no time limit
      return;
    case 9:
      callAnswered_ = true;
      modem.retryCounter = 0;
      repeatsHeard_ = 0;
      pageMissed_ = false;
      SendModemCommand(*this, "ATA");
      ArmReplyTimer(modem.dialWait);
      modem.replyTimer.Start(modem.dialWait);
      SetStatus(22);
      state_ = class1 ? 10 : 22;
      return;
    case 10:
      if (!has("CONNECT")) return EmptyReply(*this);
      SendCSI(*this);
      ResetReply(*this);
      state_ = 11;
      return;
    case 11:
      if (has("CONNECT")) {
        SendDISDCS(*this, true);
        return ResetReply(*this);
      }
      if (has("OK")) {
        DelayMs(400);
        SendFRH(*this);
        ArmReplyTimer(54);
        state_ = 12;
        return;
      }
      EmptyReply(*this);
      return;
    case 12:
      if (has("CONNECT")) {
        commandCarrier_ = true;
        return ResetReply(*this);
      }
      if (!has("OK")) return EmptyReply(*this);
      commandCarrier_ = false;
      if (!modem.finalFrame) return (void)SendFRH(*this);
      // A page is in and the caller says MPS again where its training should come: it missed our MCF.
      if (modem.pageGood && (modem.lastFrameCode & 0xFE) == fcfMPS) return ConfirmPageAgain();
      if ((modem.lastFrameCode & 0xFE) == fcfEOP || (modem.lastFrameCode & 0xFE) == fcfMPS) {
        // The page went by before we listened (a busy machine): RTN has the caller train and send it
        // again, a few times.
        if (++repeatsHeard_ > kCommandRepeats) return Fail(ecFaxPageError);
        pageMissed_ = true;
        SendFTH(*this);
        state_ = 18;
        return;
      }
      setFlow(true);
      // The caller starts its training check right after its DCS: listen at once.
      SendModemCommand(*this, "AT+FRM=" + modem.modulationText, 0);
      modem.replyTimer.Start(modem.replyTimeout);
      state_ = 15;
      return;
    case 13:
      if (++modem.retryCounter > 3) return Fail(ecTimeout);
      SendModemCommand(*this, "AT");
      state_ = 14;
      return;
    case 14:
      SendFTH(*this);
      state_ = 10;
      return;
    case 15:
      if (!has("CONNECT")) return EmptyReply(*this);
      trainingAll_ = trainingNonZero_ = 0;
      trainingDle_ = false;
      // A training that never ends is ended by the port's timer as well: nothing else may come.
      ArmReplyTimer(modem.replyTimeout);
      modem.replyTimer.Start(modem.replyTimeout);
      state_ = 16;
      return;
    case 16: {
      bool good = false;
      if (dataEvent && Training(good)) {
        // Good or not, the modem reports the training's end before it takes the next command.
        trainingGood_ = good;
        ResetReply(*this);
        state_ = 19;
        return;
      }
      if (modem.replyTimer.Expired()) Fail(ecFaxTrainError);  // no end of training came
      return;
    }
    case 18:
      if (has("CONNECT") && std::exchange(pageMissed_, false)) {
        SendFinalFrame(*this, fcfRTN | 1);
        return ResetReply(*this);
      }
      if (has("CONNECT")) {
        SendFinalFrame(*this, fcfFTT | 1);
        if (modem.modulationText == "24") return Fail(ecFaxTrainError);
        return ResetReply(*this);
      }
      if (has("OK")) {
        SendFRH(*this);
        state_ = 12;
        return;
      }
      EmptyReply(*this);
      return;
    case 19:
      if (!has("RRIER")) return EmptyReply(*this);
      setFlow(false);
      if (!trainingGood_) {
        SendFTH(*this);  // FTT: the caller trains again at a lower rate
        state_ = 18;
        return;
      }
      DelayMs(20);
      SendFTH(*this);
      state_ = 20;
      return;
    case 20:
      if (has("CONNECT")) {
        setFlow(true);
        SendFinalFrame(*this, fcfCFR | 1);
        return ResetReply(*this);
      }
      if (has("OK")) {
        SendModemCommand(*this, "AT+FRM=" + ImageModulationText(modem), 0);
        state_ = 21;
        if (documentState_ != 2) acceptAndCreate();
        return;
      }
      EmptyReply(*this);
      return;
    case 21:
      if (!has("CONNECT")) return EmptyReply(*this);
      SetStatus(40);
      state_ = 25;
      return;
    case 22:
      if (!ReplyHasCommand(*this, rplConnect)) return EmptyReply(*this);
      ArmReplyTimer(modem.replyTimeout);
      SetStatus(23, false);
      EmptyReply(*this);
      state_ = 23;
      return;
    case 23:
      if (ReplyHasCommand(*this, rplCallerId)) {
        ArmReplyTimer(modem.replyTimeout);
        call.remoteId = CleanStationID(StripReplyPrefix(modem.reply)).left(kStationIdLength);
        EmptyReply(*this);
        if (acceptAndCreate()) SetStatus(41);
        return;
      }
      if (ReplyHasCommand(*this, rplNegotiated)) {
        ArmReplyTimer(modem.replyTimeout);
        ParseClass2Parameters(*this, StripReplyPrefix(modem.reply));
        SetStatus(40);
        EmptyReply(*this);
        return;
      }
      if (has("OK")) {
        if (documentState_ != 2 && !acceptAndCreate()) return;
        SendModemCommand(*this, "AT+FDR");
        modem.statusPending = true;
        ArmReplyTimer(modem.replyTimeout);
        state_ = 24;
        return;
      }
      EmptyReply(*this);
      return;
    case 24:
      if (ReplyHasCommand(*this, rplNegotiated)) {
        ArmReplyTimer(modem.replyTimeout);
        ParseClass2Parameters(*this, StripReplyPrefix(modem.reply));
        SetStatus(40);
        EmptyReply(*this);
        return;
      }
      if (has("CONNECT")) {
        setFlow(true);
        state_ = 25;
        return;
      }
      EmptyReply(*this);
      return;
    case 25:
      return StartPage();
    case 26:
      if (!ReceivePageData()) return;
      if (call.errorCode != 0) {
        modem.statusPending = true;
        state_ = 36;
        return;
      }
      lastDataChar_ = 255;
      SetStatus(24);
      ResetReply(*this);
      setFlow(false);
      state_ = class1 ? 27 : 33;
      return;
    case 27:
      if (!has("RRIER")) return EmptyReply(*this);
      SendFRH(*this);
      commandCarrier_ = false;
      repeatsHeard_ = 0;
      state_ = 28;
      return;
    case 28:
      if (has("CONNECT")) {
        commandCarrier_ = true;
        return ResetReply(*this);
      }
      if (!has("OK")) return EmptyReply(*this);
      commandCarrier_ = false;
      if (!modem.finalFrame) return (void)SendFRH(*this);
      modem.finalFrame = false;
      modem.morePages = (modem.lastFrameCode & 0xFE) == fcfMPS;
      SetStatus(25);
      modem.pageGood = true;
      state_ = 29;
      return;
    case 29: {
      // The answer goes out first: the caller waits for it only a few seconds, and the page's last
      // writes are done while the modem sends the answer's preamble.
      SendFTH(*this);
      SetStatus(26);
      modem.pageGood = true;
      state_ = 30;
      if (FlushReceiveBuffer(*this) != 0) return (void)(state_ = 36);  // the open page keeps what came
      const int rc = EndReceivedPage(*this);
      pageOpen_ = false;
      if (rc != 0) return Fail(rc);
      return;
    }
    case 30:
      if (has("CONNECT")) {
        SendFinalFrame(*this, fcfMCF | 1);
        return ResetReply(*this);
      }
      if (!has("OK")) return EmptyReply(*this);
      if (modem.morePages) {
        // efax trains for the next page as soon as it has our MCF.
        SendModemCommand(*this, "AT+FRM=" + ImageModulationText(modem), 0);
        documentState_ = 2;
        state_ = 21;
        return;
      }
      DelayMs(200);
      SendFRH(*this);
      if (file) FinishReceivedFile();  // not again for a repeated EOP
      SetStatus(27);
      state_ = 31;
      return;
    case 31:
      if (has("CONNECT")) return ResetReply(*this);
      if (!has("OK")) return EmptyReply(*this);
      if (!modem.finalFrame) return (void)SendFRH(*this);
      // EOP again rather than DCN: the caller missed our MCF.
      if ((modem.lastFrameCode & 0xFE) == fcfEOP && ++repeatsHeard_ <= kCommandRepeats) return ConfirmPageAgain();
      SendModemCommand(*this, "ATH");
      state_ = 32;
      return;
    case 32:
      if (!has("OK")) return EmptyReply(*this);
      SetStatus(28);
      state_ = 35;
      return;
    case 33: {
      if (ReplyHasCommand(*this, rplPageStatus)) {
        SetStatus(25);
        const QByteArray status = StripReplyPrefix(modem.reply);
        const char first = status.isEmpty() ? '\0' : status[0];
        EmptyReply(*this);
        if (first != '1' && first != '3' && first != '5') {
          modem.pageGood = false;
          return Fail(ecFaxPageError);
        }
        modem.pageGood = true;
        const int rc = EndReceivedPage(*this);
        pageOpen_ = false;
        if (rc != 0) return Fail(rc);
        return;
      }
      if (has("+FET")) {
        SetStatus(26);
        const QByteArray value = StripReplyPrefix(modem.reply);
        const char first = value.isEmpty() ? '\0' : value[0];
        documentState_ = first == '0' ? 2 : first == '1' ? 3 : first == '2' ? 4 : first == '3' ? 1 : 0;
        EmptyReply(*this);
        return;
      }
      if (has("OK")) {
        SendModemCommand(*this, "AT+FDR");
        if (documentState_ == 4) {
          FinishReceivedFile();
          SetStatus(27);
          state_ = 34;
        } else {
          state_ = 24;
        }
        return;
      }
      if (has("ERROR")) {
        modem.pageGood = false;
        return Fail(ecFaxPageError);
      }
      EmptyReply(*this);
      return;
    }
    case 34:
      if (ReplyHasCommand(*this, rplHangup)) {
        modem.hangupCode = ParseHangupCode(modem.reply);
        SetStatus(28);
        EmptyReply(*this);
        return;
      }
      if (has("+FET")) {
        SetStatus(27);
        EmptyReply(*this);
        return;
      }
      if (has("OK")) {
        state_ = 35;
      } else if (has("ERROR")) {
        HangUpModem(*this);  // the fax is in whole: only the modem's goodbye went wrong
        state_ = 35;
      } else {
        EmptyReply(*this);
      }
      return;
    case 35:
      SwitchToInitSpeed(*this);
      if (lineGone_ && !oneFax) RaiseFaxError(ecFaxModemGone);  // the receive of further calls ends
      if (oneFax || lineGone_ || userAbort_) {
        if (statusShown_ || lineGone_ || userAbort_) PostFaxStatus(false, true);
        statusShown_ = false;
        FinishFax();
        modem.modemInitialised = false;
        state_ = 37;
        return;
      }
      if (!constantStatus) {
        PostFaxStatus(false, true);
        statusShown_ = false;
      }
      state_ = 1;
      return;
    case 36:
      if (file) {
        if (pageOpen_) {
          // Keep what came of the page; a page that cannot be finished leaves the file as it was.
          const uint16_t pagesBefore = modem.fileHeader.pageCount;
          if (FlushReceiveBuffer(*this) != 0 || EndReceivedPage(*this) != 0) {
            modem.fileHeader.pageCount = pagesBefore;
            file->Seek(0);
            file->Write(modem.fileHeader.Serialize().constData(), kKfxFileHeaderSize);
          }
          pageOpen_ = false;
        }
        CloseFaxFile(*this);
      }
      // A call that failed is logged with its reason, also when its file could not be made and
      // when it was cancelled once answered; a refused call was logged as skipped and a cancel
      // while waiting for a call received nothing.
      if (fileAsked_ || ((callAnswered_ || !userAbort_) && call.errorCode != 0 && call.errorCode != ecFileRejected))
        PostFaxLog(flcReceiveFail);
      fileAsked_ = false;
      callAnswered_ = false;
      HangUpModem(*this);
      if ((statusShown_ && !constantStatus) || userAbort_ || lineGone_) {
        PostFaxStatus(false, true);
        statusShown_ = false;
      }
      if ((call.options & afExitOnError) || userAbort_ || lineGone_) {
        FinishFax();
        modem.modemInitialised = false;
        state_ = 37;
      } else {
        state_ = 1;
      }
      return;
    default:
      return;
  }
}

}  // namespace kw::fax
