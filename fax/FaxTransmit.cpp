/*
 * Drives the sending side of a fax session as a numbered state machine over a serial modem, for
 * Class 1, Class 2 and Class 2.0. Prepare sets up port and modem; after that HandleEvent turns
 * port triggers, timers and aborts into steps of RunState, reading a modem reply first in the
 * states that expect one. A fax runs from fetching and dialling (1 to 11 or 19), through
 * negotiation, to page data (21 to 28) and page confirmation, then back to 1 for the next.
 * Failures lead to state 46, and 47 ends the run. The states share the call and modem records, the
 * open fax file and the text renderer.
 */
#include <QFileInfo>

#include "fax/FaxEngineFiles.h"
#include "fax/FaxFrames.h"
#include "fax/FaxModem.h"
#include "fax/FaxStateMachines.h"
#include "fax/FaxTextSource.h"
#include "platform/text/CodePages.h"

namespace kw::fax {

namespace {

// State 21 takes this character from the modem as the signal to start sending page data.
constexpr uint8_t kDc1 = 17;
// Used both as the threshold of the output-room trigger and as the room the send loops demand
// before queueing more, so a wake-up finds space for a block.
constexpr int kFreeForBlock = 4096;
constexpr uint8_t kBlankRow[] = {0x00, 0x80, 0xB2, 0x59, 0x01, 0x00};

// In these states HandleEvent collects a complete reply before RunState is called. States 21, 22,
// 25, 27 and 28 are left out because they watch output room, the timer or raw characters instead
// of reply lines.
bool IsSendReplyState(int state) {
  return (state >= 3 && state <= 8) || (state >= 11 && state <= 20) || state == 29 || (state >= 31 && state <= 37) ||
         (state >= 39 && state <= 41) || state == 43;
}

// HandleEvent tests both the state that just ran and the one it led to, so a chain such as 1, 2, 3
// or 46, 1 proceeds without another event. A new state that waits for nothing must be added here
// or it will stall.
bool SendRunsNextAtOnce(int state) {
  switch (state) {
    case 1: case 2: case 9: case 23: case 24: case 26: case 30: case 38: case 42: case 44: case 45: case 46: return true;
    default: return false;
  }
}

}  // namespace

TFaxSendEngine::TFaxSendEngine() : TFaxEngine(true) { TextCvtCreate(renderer_); }

TFaxSendEngine::~TFaxSendEngine() = default;

// The class must be known before the later steps, since it selects the Class 2 command set or the
// Class 1 modulation query. The call is marked active last, so a failed detection or
// initialisation returns before that.
void TFaxSendEngine::Prepare() {
  // A blank means no page has set a resolution yet, which keeps the first page from being reported
  // as a change of resolution.
  modem.resolutionChar = ' ';
  state_ = 1;
  SetStatus(1, false);
  call.errorCode = 0;
  userAbort_ = false;
  lineGone_ = false;
  lastPageConfirmed_ = false;
  StartCallFigures();
  PostFaxStatus(true, false);
  call.coverPages = 0;
  call.faxFile.clear();
  call.coverFile.clear();
  call.phoneNumber.clear();
  call.dialCounter = 0;
  port->SetBaud(19200);
  port->SetDTR(true);
  port->SetRTS(true);
  if (call.faxClass == fcUnknown) call.faxClass = fcDetect;
  if (call.faxClass == fcDetect && !DetectFaxClass(*this)) return FailPreparation();
  if (!InitializeModem(*this)) return FailPreparation();
  if (call.faxClass != fcClass1) SetClass2Commands(*this, call.faxClass == fcClass2_0);
  SwitchToNormalSpeed(*this);
  if (call.faxClass == fcClass1) QueryModulations(*this, true);
  call.active = true;
}

// Only records the error and selects state 46. The cleanup happens when the loop in HandleEvent
// runs that state, so callers must return without choosing another state.
void TFaxSendEngine::Fail(int code, bool pending) {
  RaiseFaxError(code);
  if (pending) modem.statusPending = true;
  state_ = 46;
}

// A cover followed by a fax file counts as having more pages whatever the page number. Past the
// cover, page 2 of 3 gives true and page 3 of 3 gives false; a cover without a fax file gives
// false. The answer changes once NextPage has run, so end-of-page signals must be chosen before
// that.
bool TFaxSendEngine::MorePages() const {
  return !call.faxFile.isEmpty() && (call.onCoverPage || call.currentPage < modem.fileHeader.pageCount);
}

// Retries only while the output buffer lacks room, polling the port between tries so that it can
// drain. Any other result ends the loop and is not passed to the caller.
void TFaxSendEngine::Put(const uint8_t* data, int length) {
  for (int tries = 0; tries < 1000; ++tries) {
    const int rc = port->PutBlock(data, length);
    if (rc != kw::serial::ecOutputBufferTooSmall) return;
    port->Poll(10);
  }
}

// The modem reads DLE in page data as the start of a control pair, so a DLE in the data is
// doubled: DLE 42 goes out as DLE DLE 42. Deliberate control pairs must go through Put instead, or
// they would be sent as data.
void TFaxSendEngine::SendBlock(const uint8_t* data, int length) {
  QByteArray stuffed;
  stuffed.reserve(length + 16);
  for (int i = 0; i < length; ++i) {
    stuffed.append(static_cast<char>(data[i]));
    if (data[i] == kDle) stuffed.append(static_cast<char>(kDle));
  }
  Put(reinterpret_cast<const uint8_t*>(stuffed.constData()), static_cast<int>(stuffed.size()));
}

// A short row is filled with zeros up to minLineBytes. They contain no DLE and can bypass the
// stuffing.
void TFaxSendEngine::SendRow(const uint8_t* data, int length) {
  SendBlock(data, length);
  if (length < modem.minLineBytes) {
    const QByteArray zeros(modem.minLineBytes - length, '\0');
    Put(reinterpret_cast<const uint8_t*>(zeros.constData()), static_cast<int>(zeros.size()));
  }
  // Counts the row with its fill but without doubled DLEs: with a minimum of 20, a 12-byte row
  // counts 20 and a 30-byte row counts 30.
  call.bytesThisPage += std::max(length, modem.minLineBytes);
}

// Rows here are not added to bytesThisPage. With minLineBytes at 10, five zeros follow the six row
// bytes, giving 11, so the minimum is reached.
void TFaxSendEngine::SendBlankRows(int n) {
  for (int i = 0; i < n; ++i) {
    Put(kBlankRow, sizeof kBlankRow);
    if (modem.minLineBytes >= 7) {
      const QByteArray zeros(modem.minLineBytes - 5, '\0');
      Put(reinterpret_cast<const uint8_t*>(zeros.constData()), static_cast<int>(zeros.size()));
    }
  }
}

// Lifts the queue just above bufferMinimum, giving the modem fill to send while slower work such
// as rendering goes on. With a minimum of 100 and 60 bytes queued, 41 zeros bring it to 101.
void TFaxSendEngine::PadOutput() {
  const int queued = port->OutBuffUsed();
  if (queued > bufferMinimum) return;
  const QByteArray zeros(bufferMinimum - queued + 1, '\0');
  Put(reinterpret_cast<const uint8_t*>(zeros.constData()), static_cast<int>(zeros.size()));
}

// One text line becomes glyphHeight scan rows, numbered from 1, and each is drawn, encoded and
// queued before the next. The raster is cleared per row so that no dots carry over. Without a text
// source nothing is sent.
void TFaxSendEngine::RenderTextLine(const QByteArray& text) {
  TTextSource* source = TextSourceOf(*renderer_);
  if (!source) return;
  const std::u32string characters = ToFaxCharacters(kw::text::Utf8OrAnsiToUnicode(text));
  for (int r = 1; r <= source->glyphHeight; ++r) {
    renderer_->raster.fill(0);
    TextCvtRenderRow(*renderer_, characters, r, renderer_->raster.data());
    CvtEncodeRow(*renderer_, renderer_->raster.data());
    SendRow(renderer_->codeBuffer.data(), renderer_->codeBytePos);
  }
}

// Whichever trigger fires is neither the data trigger nor the reply timer, so RunState sees it as
// an output event.
void TFaxSendEngine::ArmOutFree() {
  // Wait for room for a block, or, while more than the minimum is queued, for the queue to drain.
  if (port->OutBuffUsed() > bufferMinimum)
    port->SetStatusTrigger(call.outEmptyTrigger, bufferMinimum, true);
  else
    port->SetStatusTrigger(call.outFreeTrigger, kFreeForBlock, true);
}

// Room in the buffer no longer matters here, so that trigger is switched off and the next output
// event means an empty queue.
void TFaxSendEngine::ArmOutEmpty() {
  port->SetStatusTrigger(call.outFreeTrigger, 0, false);
  port->SetStatusTrigger(call.outEmptyTrigger, 0, true);
}

// The flag makes repeated calls harmless, which matters because page changes, resends and both
// ending states call this.
void TFaxSendEngine::CloseCover() {
  if (!coverTextOpen_) return;
  coverText_.Close();
  coverTextOpen_ = false;
}

// A fax-file cover takes the place of the open fax file, and NextPage reopens the real one
// afterwards. A text cover is read through coverText_ and leaves the fax file open.
int TFaxSendEngine::OpenCover() {
  if (modem.coverIsFaxFile) {
    CloseFaxFile(*this);
    int rc = OpenFaxFile(*this, call.coverFile);
    if (rc == 0) rc = SeekToPage(*this, 1);
    if (rc == 0) rc = ReadPageHeader(*this);
    return rc;
  }
  CloseCover();
  const int rc = coverText_.Open(call.coverFile);
  if (rc != 0) return rc;
  // Set before the font is loaded, so that a font failure still leaves CloseCover able to close
  // the text.
  coverTextOpen_ = true;
  const int font = CvtLoadFont(*renderer_, QStringLiteral("KWFAX.FNT"), kStandardFontCell, modem.resolutionChar == '1');
  if (font != 0) RaiseFaxError(font);
  return font;
}

// Call only when MorePages is true. Leaving the cover does not advance currentPage, because that
// page of the fax file has yet to be sent; otherwise the number goes up by one. The page header is
// then read, ready for state 26.
int TFaxSendEngine::NextPage() {
  if (call.onCoverPage) {
    if (modem.coverIsFaxFile) {
      CloseFaxFile(*this);
      const int rc = OpenFaxFile(*this, call.faxFile);
      if (rc != 0) return rc;
    } else {
      CloseCover();
    }
    call.onCoverPage = false;
    call.coverFile.clear();
  } else {
    ++call.currentPage;
    call.bytesThisPage = 0;
  }
  int rc = SeekToPage(*this, call.currentPage);
  if (rc == 0) rc = ReadPageHeader(*this);
  if (rc != 0) return rc;
  // A change of resolution between pages is reported but does not stop the fax: the result is
  // still 0.
  modem.previousResolutionChar = modem.resolutionChar;
  modem.resolutionChar = (modem.pageHeader.pageFlags & pfHighResolution) ? '1' : '0';
  if (modem.previousResolutionChar != ' ' && modem.previousResolutionChar != modem.resolutionChar)
    RaiseFaxError(ecFaxMixedResolution);
  return 0;
}

// A dialAttempts of 0 means no limit. With 3, the first two busy calls wait in state 10 and
// redial, and the third gives up. Giving up either fails through state 46 or, without
// afAbortNoConnect, logs the fax as failed and lets state 1 fetch the next.
void TFaxSendEngine::BusyHandling() {
  ++call.dialCounter;
  if (call.dialAttempts != 0 && call.dialCounter >= call.dialAttempts) {
    PostFaxStatus(false, false);
    if (call.options & afAbortNoConnect) {
      Fail(ecFaxBusy);
      return;
    }
    CloseFaxFile(*this);
    RaiseFaxError(ecFaxBusy);
    PostFaxLog(flcTransmitFail);
    SetStatus(1, false);
    state_ = 1;
    return;
  }
  SetStatus(3);
  ArmReplyTimer(call.redialWait);
  state_ = 10;
}

// Complete is returned even after Fail, so that RunState goes straight on to state 46. Waiting
// means the current state must not run yet.
TFaxSendEngine::TRead TFaxSendEngine::ReadReply() {
  const TReplyKind kind = CollectReply(*this);
  if (kind == TReplyKind::None) return TRead::Waiting;
  if (kind == TReplyKind::Line) {
    // These three states deal with ERROR themselves: 31 discards it and keeps waiting, 34 repeats
    // the end-of-page frame and 43 asks for the page status.
    if (ReplyHas(*this, "ERROR") && state_ != 31 && state_ != 34 && state_ != 43) {
      Fail(ecFaxBadModemResult);
    } else if (ReplyHasCommand(*this, rplHangup) && state_ != 40 && state_ != 43) {
      // States 40 and 43 are excepted because they store the hang-up code and go on waiting for
      // the final result of the page.
      modem.hangupCode = ParseHangupCode(modem.reply);
      Fail(ecFaxBadModemResult);
    } else if (ReplyHas(*this, "RRIER") && state_ > 11 && state_ != 19 && call.faxClass == fcClass1) {
      Fail(ecFaxRemoteHangup);  // the line dropped during the session
    }
    return TRead::Complete;
  }
  const TFrameResult frame = HandleFrame(*this);
  if (frame.refused) return TRead::Waiting;
  if (frame.error == ecCancelRequested) {
    Fail(ecFaxRemoteHangup);  // the remote sent DCN
  } else if (frame.error != 0) {
    Fail(frame.error);
  } else if (frame.negative) {
    // A slower speed is tried once the modem has said OK to the frame (states 17 and 34).
    if (!FallBack(*this)) {
      Fail(ecFaxTrainError);
    } else if (!call.onCoverPage && !call.faxFile.isEmpty() && state_ > 17) {
      // After state 17 page data may already have been read, so the file goes back to the start of
      // the page for the resend. A cover needs no rewind here, since state 24 opens it again.
      int rc = SeekToPage(*this, call.currentPage);
      if (rc == 0) rc = ReadPageHeader(*this);
      if (rc != 0) Fail(rc);
    }
  }
  return TRead::Complete;
}

void TFaxSendEngine::HandleEvent(unsigned message, int trigger) {
  if (!CommonEvent(message, trigger)) return;
  if (message == kUserAbortMessage) {
    // The run is already ending, so a second abort must not change the result.
    if (state_ == 46 || state_ == 47) return;
    userAbort_ = true;
    if (lastPageConfirmed_) {
      // The remote has the whole fax: only the goodbye is cut short, and the fax is sent.
      HangUpModem(*this);
      state_ = 44;
    } else {
      SetStatus(42);
      call.errorCode = ecCancelRequested;
      state_ = 46;
    }
  } else if (state_ == 46 || state_ == 47) {
    return;
  } else if (message == kw::serial::tmLineGone) {
    // What the modem said before it went is taken first: it may have confirmed the last page.
    if (port->CharReady()) HandleEvent(kw::serial::tmAvail, call.dataTrigger);
    // The nested call may have failed or finished the run, and that outcome must stand.
    if (state_ == 46 || state_ == 47) return;
    lineGone_ = true;  // nothing more can be sent: the run ends
    if (lastPageConfirmed_) state_ = 44;  // a fax the remote confirmed whole is sent all the same
    else Fail(ecFaxModemGone);
  }
  // An event that is neither of these is treated as output room becoming available.
  bool dataEvent = trigger == call.dataTrigger;
  bool timerEvent = trigger == call.replyTimer;
  for (;;) {
    if (IsSendReplyState(state_)) {
      if (dataEvent) {
        if (ReadReply() == TRead::Waiting) return;
      } else if (timerEvent) {
        // No answer came to the end-of-page frame. A character from the host cancels the pending
        // receive command, and state 30 sends the frame again within its retry limit.
        if (state_ == 34) {
          port->PutChar(' ');
          state_ = 30;
        } else if (state_ == 37) {
          // The remote had already confirmed the last page when ATH went out, so a missing OK
          // still ends as a sent fax.
          HangUpModem(*this);
          state_ = 44;
        } else {
          Fail(ecTimeout);
        }
      } else {
        // An output trigger left armed from the page data carries no reply, so reply states ignore
        // it.
        return;
      }
    }
    // RunState changes state_, and the test below needs the old value as well as the new one.
    const int ran = state_;
    RunState(dataEvent, timerEvent ? true : false);
    if (ran == 47 || state_ == 47) return;
    // A state that waits for nothing runs at once, whatever ran before it.
    const bool next = SendRunsNextAtOnce(ran) || SendRunsNextAtOnce(state_) || (IsSendReplyState(ran) && port->CharReady());
    if (!next) return;
    // The next pass looks for waiting input. The timer flag is dropped so that an expiry meant for
    // the previous state does not time out the new one.
    dataEvent = true;
    timerEvent = false;
  }
}

void TFaxSendEngine::RunState(bool dataEvent, bool timerEvent) {
  const bool class1 = call.faxClass == fcClass1;
  // States 22, 25, 27 and 28 move forward only on this kind of event, so a trigger must be armed
  // before entering them.
  const bool outEvent = !dataEvent && !timerEvent;
  auto has = [&](const char* word) { return ReplyHas(*this, word); };
  switch (state_) {
    // Takes the next fax and clears what the last one left behind, including the resolution and
    // retry count. No more faxes leads to 45; a fax with neither file nor cover fails.
    case 1: {
      lastPageConfirmed_ = false;
      if (!AskNextFax()) {
        state_ = 45;
        return;
      }
      PostFaxLog(flcTransmitStart);
      call.dialCounter = 0;
      call.pageCount = 0;
      call.coverPages = 0;
      retries_ = 0;
      StartCallFigures();
      modem.resolutionChar = ' ';
      modem.fileHeader = TKfxFileHeader{};
      if (!call.faxFile.isEmpty()) {
        const int rc = OpenFaxFile(*this, call.faxFile);
        if (rc != 0) return Fail(rc);
        // Keeps the name that was actually opened, because NextPage opens the file by it again
        // after a fax-file cover.
        call.faxFile = modem.fileName;
        call.pageCount = modem.fileHeader.pageCount;
      } else if (call.coverFile.isEmpty()) {
        return Fail(ecNoFilename);
      }
      // Software flow control stays off during commands and replies. States 15 and 22 enable it
      // for training and page data, and 16 and 28 turn it off again.
      if (call.options & afSoftwareFlow) port->SetSWFlowOptions(kw::serial::TSWFlowOptions::swfNone);
      state_ = 2;
      return;
    }
    case 2: {
      call.stationId = call.stationId.toUpper();
      if (!call.coverFile.isEmpty()) {
        call.coverPages = 1;
        call.onCoverPage = true;
        // Its own name or its header makes it a fax file; a damaged one then says so.
        modem.coverIsFaxFile =
            QFileInfo(call.coverFile).suffix().compare(call.fileExtension, Qt::CaseInsensitive) == 0 || IsKfxFile(call.coverFile);
      }
      // The page header is read before dialling because its width and resolution go into the
      // capabilities command in state 7 and the check in state 20. With both a cover and a fax
      // file, the fax file decides.
      if (!call.faxFile.isEmpty()) {
        int rc = SeekToPage(*this, call.currentPage);
        if (rc == 0) rc = ReadPageHeader(*this);
        if (rc != 0) return Fail(rc);
        modem.previousResolutionChar = modem.resolutionChar;
        modem.resolutionChar = (modem.pageHeader.pageFlags & pfHighResolution) ? '1' : '0';
        if (modem.previousResolutionChar != ' ' && modem.previousResolutionChar != modem.resolutionChar)
          RaiseFaxError(ecFaxMixedResolution);
      } else {
        modem.resolutionChar = '0';
        if (modem.coverIsFaxFile) {
          // Opened only to learn the resolution from its header; state 24 opens it again when the
          // cover is due.
          const int rc = OpenCover();
          if (rc != 0) return Fail(rc);
          modem.resolutionChar = (modem.pageHeader.pageFlags & pfHighResolution) ? '1' : '0';
          CloseFaxFile(*this);
        }
      }
      SetStatus(1);
      if (class1) {
        SendModemCommand(*this, "AT+FCLASS=1");
        state_ = 3;
      } else {
        SendModemCommand(*this, ClassCommand(cmdClass));
        state_ = 4;
      }
      return;
    }
    case 3:
      if (has("OK")) state_ = 9;
      else Fail(ecFaxInitError);
      return;
    case 4:
      if (!has("OK")) return Fail(ecFaxInitError);
      SendModemCommand(*this, LocalIdCommand(*this));
      // Class 2.0 takes two extra set-up commands in states 5 and 6, while Class 2 goes directly
      // to the capabilities.
      state_ = call.faxClass == fcClass2_0 ? 5 : 7;
      return;
    case 5:
      if (!has("OK")) return Fail(ecFaxInitError);
      SendModemCommand(*this, "AT+FLO=2");
      state_ = 6;
      return;
    case 6:
      if (!has("OK")) return Fail(ecFaxInitError);
      SendModemCommand(*this, "AT+FNR=1,1,1,0");
      state_ = 7;
      return;
    case 7:
      if (!has("OK")) return Fail(ecFaxInitError);
      // The fields run resolution, speed, width, two fixed values, then error correction. A
      // high-resolution page of normal width therefore begins "1,", then the speed code, then
      // ",0,2,0,".
      SendModemCommand(*this, ClassCommand(cmdCapabilities) + "=" + modem.resolutionChar + "," + SpeedCode(modem.desiredSpeed) +
                                  "," + ((modem.pageHeader.pageFlags & pfWide) ? "1" : "0") + ",2,0," +
                                  modem.errorCorrectionChar + ",0,0");
      state_ = 8;
      return;
    case 8:
      if (has("OK")) state_ = 9;
      else Fail(ecFaxInitError);
      return;
    case 9:
      if (!DialNumberFits(*this)) return Fail(ecBadArgument);
      SendModemCommand(*this, DialCommand(*this));
      // Armed after the command so that the dial wait is the one running; states 11 and 19 rely on
      // it while the call is being set up.
      ArmReplyTimer(modem.dialWait);
      SetStatus(2);
      state_ = class1 ? 11 : 19;
      return;
    case 10:
      if (timerEvent) state_ = 9;
      return;
    // CONNECT announces a frame, which ReadReply takes in. The OK after it either asks for the
    // next frame or, once the final one has arrived, turns the line round after a pause to send.
    case 11:
      if (has("CONNECT")) return ResetReply(*this);
      if (has("OK")) {
        if (!modem.finalFrame) return (void)SendFRH(*this);
        DelayMs(200);
        SendFTH(*this);
        modem.finalFrame = false;
        state_ = 12;
        return;
      }
      if (has("BUSY") || has("ANSWER")) return BusyHandling();
      if (has("VOICE")) return Fail(ecFaxVoiceCall);
      if (has("NO DIAL")) return Fail(ecFaxNoDialTone);
      if (has("RRIER")) return Fail(ecFaxNoCarrier);
      EmptyReply(*this);
      return;
    // States 12 to 16 send the station ID, the chosen parameters and the training signal, each
    // step waiting for the modem's answer to the previous command.
    case 12:
      if (!has("CONNECT")) return EmptyReply(*this);
      SendTSI(*this);
      ResetReply(*this);
      state_ = 13;
      return;
    case 13:
      if (!has("CONNECT")) return EmptyReply(*this);
      SendDISDCS(*this, false);
      ResetReply(*this);
      state_ = 14;
      return;
    case 14:
      if (!has("OK")) return EmptyReply(*this);
      SendModemCommandQuick(*this, "AT+FTM=" + modem.modulationText);
      state_ = 15;
      return;
    case 15:
      if (!has("CONNECT")) return EmptyReply(*this);
      if (call.options & afSoftwareFlow) port->SetSWFlowOptions(kw::serial::TSWFlowOptions::swfTransmit);
      SendTraining(*this);
      ResetReply(*this);
      state_ = 16;
      return;
    case 16:
      if (!has("OK")) return EmptyReply(*this);
      if (call.options & afSoftwareFlow) port->SetSWFlowOptions(kw::serial::TSWFlowOptions::swfNone);
      DelayMs(200);
      SendFRH(*this);
      // Cleared before the reply frames are read, so that an earlier confirmation cannot count for
      // this training.
      modem.trainingConfirmed = false;
      state_ = 17;
      return;
    case 17:
      if (!has("OK")) return EmptyReply(*this);
      if (!modem.finalFrame) return (void)SendFRH(*this);
      DelayMs(200);
      modem.finalFrame = false;
      // A confirmed training starts the page carrier. Otherwise the line goes back to state 13,
      // which repeats the parameters and training without the station ID, at the speed ReadReply
      // has fallen back to.
      if (modem.trainingConfirmed) {
        SendModemCommandQuick(*this, "AT+FTM=" + ImageModulationText(modem));
        state_ = 18;
      } else {
        SendFTH(*this);
        state_ = 13;
      }
      return;
    case 18:
      if (!has("CONNECT")) return EmptyReply(*this);
      // A brief wait for DC1; if none comes, the timer makes state 21 go ahead anyway.
      ArmReplyTimer(18);
      state_ = 21;
      return;
    case 19:
      if (ReplyHasCommand(*this, rplConnect)) {
        // The long dial wait ends with the connection, and from here the ordinary reply time-out
        // applies.
        ArmReplyTimer(modem.replyTimeout);
        EmptyReply(*this);
        state_ = 20;
        return;
      }
      if (has("BUSY") || has("ANSWER")) {
        modem.statusPending = true;
        return BusyHandling();
      }
      if (has("VOICE")) return Fail(ecFaxVoiceCall);
      if (has("NO DIAL")) return Fail(ecFaxNoDialTone);
      if (has("RRIER")) return Fail(ecFaxNoCarrier);
      EmptyReply(*this);
      return;
    case 20:
      if (has("RRIER")) return Fail(ecFaxRemoteHangup);  // the remote went before a page
      if (ReplyHasCommand(*this, rplRemoteCapabilities)) {
        ParseClass2Parameters(*this, StripReplyPrefix(modem.reply));
        // Only what the page needs is checked: a wide page needs a wide remote and a fine page a
        // fine one, while a normal page passes with any remote.
        if (((modem.pageHeader.pageFlags & pfWide) && !modem.remoteWide) ||
            ((modem.pageHeader.pageFlags & pfHighResolution) && !modem.remoteFine))
          return Fail(ecFaxIncompatible);
        SetStatus(40);
        ResetReply(*this);
        return;
      }
      if (ReplyHasCommand(*this, rplCalledId)) {
        call.remoteId = CleanStationID(StripReplyPrefix(modem.reply)).left(kStationIdLength);
        SetStatus(41);
        ResetReply(*this);
        return;
      }
      if (ReplyHasCommand(*this, rplNegotiated)) {
        ParseClass2Parameters(*this, StripReplyPrefix(modem.reply));
        SetStatus(40);
        ResetReply(*this);
        return;
      }
      if (has("CONNECT")) {
        // Class 2.0 can send page data right after CONNECT, whereas Class 2 first waits for DC1 in
        // state 21.
        if (call.faxClass == fcClass2_0) {
          ArmOutFree();
          ArmReplyTimer(modem.dataTimeout);
          state_ = 22;
        } else {
          ArmReplyTimer(18);
          state_ = 21;
        }
        return;
      }
      if (has("OK")) {
        // OK closes the negotiation, and this command asks for the data phase, whose CONNECT is
        // awaited in this same state.
        SendModemCommand(*this, "AT+FDT");
        ArmReplyTimer(546);
        return;
      }
      EmptyReply(*this);
      return;
    // Either DC1 or the timer starts the page. Other characters are read and dropped.
    case 21: {
      bool go = timerEvent;
      uint8_t c = 0;
      if (dataEvent && port->GetChar(c) == 0 && c == kDc1) go = true;
      if (!go) return;
      port->SetStatusTrigger(call.outFreeTrigger, kFreeForBlock, true);
      ArmReplyTimer(modem.dataTimeout);
      state_ = 22;
      return;
    }
    case 22:
      if (timerEvent) return Fail(ecTimeout);
      if (!outEvent) return;
      SetStatus(4, false);
      if (call.options & afSoftwareFlow) port->SetSWFlowOptions(kw::serial::TSWFlowOptions::swfTransmit);
      state_ = 23;
      return;
    // Every page starts here, cover or not. Blank rows and fill are queued around the header line
    // so the modem has something to send while text is rendered.
    case 23: {
      const int rc = CvtLoadFont(*renderer_, QStringLiteral("KWFAX.FNT"), kSmallFontCell, modem.resolutionChar == '1');
      if (rc != 0) return Fail(rc);
      SendBlankRows(8);
      if (!headerLine.isEmpty()) {
        PadOutput();
        RenderTextLine(ExpandHeaderLine(*this, headerLine));
      }
      PadOutput();
      state_ = call.onCoverPage && !call.coverFile.isEmpty() ? 24 : 26;
      return;
    }
    case 24: {
      call.bytesThisPage = 0;
      const int rc = OpenCover();
      if (rc != 0) return Fail(rc);
      // OpenCover has already read the cover's page header, so a fax-file cover is sent by the
      // same block loop as ordinary pages.
      if (modem.coverIsFaxFile) {
        state_ = 26;
        return;
      }
      ArmReplyTimer(modem.dataTimeout);
      port->SetStatusTrigger(call.outFreeTrigger, kFreeForBlock, true);
      SetStatus(4, false);
      state_ = 25;
      return;
    }
    case 25: {
      if (timerEvent) return Fail(ecTimeout, true);
      if (!outEvent) return;
      // Stops when less than a block of room is left; the rest of the text follows on the next
      // output event, from where the reading stopped.
      while (!coverText_.AtEnd() && port->OutBuffFree() > kFreeForBlock) {
        QByteArray line;
        int64_t consumed = 0;
        const int rc = ReadTextLine(coverText_, &line, 255, &consumed);
        if (rc != 0) return Fail(rc);
        RenderTextLine(ExpandHeaderLine(*this, line));
      }
      ArmReplyTimer(modem.dataTimeout);
      if (!coverText_.AtEnd()) {
        port->SetStatusTrigger(call.outFreeTrigger, kFreeForBlock, true);
        return;
      }
      uint8_t codes[kEndOfPageLength];
      int length = 0;
      CvtEndOfPageCodes(*renderer_, codes, &length);
      SendBlock(codes, length);
      // Fill after the end-of-page codes for modems with a long minimum row: a minimum of 20 adds
      // 9 zeros.
      if (modem.minLineBytes >= 12) {
        const QByteArray zeros(modem.minLineBytes - 12 + 1, '\0');
        Put(reinterpret_cast<const uint8_t*>(zeros.constData()), static_cast<int>(zeros.size()));
      }
      if (class1) {
        EndFrame(*this);
        SetStatus(4, false);
      }
      ArmOutEmpty();
      state_ = 28;
      return;
    }
    case 26:
      // The blank rows and header line of state 23 must not count, because state 27 compares this
      // figure with the stored length of the page.
      call.bytesThisPage = 0;
      call.pageLength = modem.pageHeader.pageDataLength;
      modem.statusPending = true;
      ArmReplyTimer(modem.dataTimeout);
      ArmOutFree();
      state_ = 27;
      return;
    case 27: {
      if (timerEvent) return Fail(ecTimeout, true);
      // Characters from the modem are discarded here and do not trigger sending; that waits for
      // the output event.
      if (dataEvent) {
        uint8_t c;
        while (port->GetChar(c) == 0) {
        }
        return;
      }
      TFaxTimer statusTimer;
      statusTimer.Start(SecsToTicks(3 * call.statusInterval));
      // At most maxSendCount blocks go out per event, and the loop stops once the queue is above
      // its minimum or room runs short, so other events get their turn.
      for (int sent = 0; sent < maxSendCount && port->OutBuffUsed() <= bufferMinimum && port->OutBuffFree() >= kFreeForBlock; ++sent) {
        if (statusTimer.Expired()) {
          modem.statusPending = false;
          PostFaxStatus(false, false);
          ArmStatusTimer();
          statusTimer.Start(SecsToTicks(2 * call.statusInterval));
        }
        // Nothing in this loop adds to bytesThisPage, so ReadPageBlock has to advance it. A page
        // of length 0 ends at once.
        if (call.bytesThisPage >= call.pageLength) {
          if (class1) {
            EndFrame(*this);
            SetStatus(4, false);
          }
          state_ = 28;
          break;
        }
        const int rc = ReadPageBlock(*this);
        if (rc != 0) return Fail(rc);
        SendBlock(modem.dataBuffer.data(), modem.bytesRead);
      }
      ArmReplyTimer(modem.dataTimeout);
      if (state_ == 28) ArmOutEmpty();
      else ArmOutFree();
      return;
    }
    case 28: {
      if (timerEvent) return Fail(ecTimeout, true);
      if (dataEvent) {
        uint8_t c;
        while (port->GetChar(c) == 0) {
        }
        return;
      }
      // The end marker must follow the last page byte, and flow control must stay on until then,
      // so a queue that still holds data is waited for again.
      if (port->OutBuffUsed() > 0) return ArmOutEmpty();
      if (call.options & afSoftwareFlow) port->SetSWFlowOptions(kw::serial::TSWFlowOptions::swfNone);
      if (class1) {
        state_ = 29;
      } else if (call.faxClass == fcClass2) {
        const uint8_t end[] = {kDle, kEtx};
        Put(end, 2);
        state_ = 38;
      } else {
        // Class 2.0 learns from this pair whether another page follows (',') or the fax is over
        // ('.'). Put is used because SendBlock would double the DLE.
        const uint8_t end[] = {kDle, static_cast<uint8_t>(MorePages() ? ',' : '.')};
        Put(end, 2);
        state_ = 38;
      }
      SetStatus(4);
      // The modem still holds the tail of the page and answers OK only once it has sent it: the
      // data time-out armed with the last block keeps running.
      EmptyReply(*this);
      return;
    }
    case 29:
      if (!has("OK")) return EmptyReply(*this);
      modem.retryCounter = 0;
      SetStatus(5);
      state_ = 30;
      return;
    case 30:
      // With the counter cleared in state 29, the end-of-page frame is sent up to three times, and
      // the fourth entry fails.
      if (++modem.retryCounter >= 4) return Fail(ecTimeout, true);
      DelayMs(500);
      SendFTH(*this);
      state_ = 31;
      return;
    case 31:
      if (!has("CONNECT")) return EmptyReply(*this);
      // The frame code tells the remote whether another page follows or this was the last.
      SendFinalFrame(*this, MorePages() ? 0x4F : 0x2F);
      ResetReply(*this);
      state_ = 32;
      return;
    case 32:
      if (!has("OK")) return EmptyReply(*this);
      DelayMs(200);
      SendFRH(*this);
      // Limits the wait for the remote's verdict; on expiry HandleEvent cancels the receive and
      // returns to state 30.
      ArmReplyTimer(54);
      state_ = 34;
      return;
    case 34: {
      if (has("CONNECT")) return ResetReply(*this);
      if (has("ERROR")) {
        state_ = 30;
        return;
      }
      if (!has("OK")) return EmptyReply(*this);
      if (!modem.finalFrame) return (void)SendFRH(*this);
      modem.finalFrame = false;
      // The lowest bit is ignored in the comparison, so a code received as 0x8D is compared as
      // 0x8C.
      const uint8_t code = modem.lastFrameCode & 0xFE;
      if (code == fcfMCF || code == fcfRTP) {
        if (!MorePages()) {
          // Set before the goodbye is sent, so that an abort or lost line from here on still
          // counts the fax as sent.
          lastPageConfirmed_ = true;
          SendFTH(*this);
          state_ = 35;
          return;
        }
        const int rc = NextPage();
        if (rc != 0) return Fail(rc);
        // MCF lets the next page start at once at the current speed. RTP also accepts the page but
        // asks for new training, hence state 13.
        if (code == fcfMCF) {
          SendModemCommandQuick(*this, "AT+FTM=" + ImageModulationText(modem));
          state_ = 18;
        } else {
          SendFTH(*this);
          state_ = 13;
        }
        return;
      }
      if (code == fcfRTN) {  // the page again, at the slower speed
        SendFTH(*this);
        state_ = 13;
      }
      return;
    }
    case 35:
      if (!has("CONNECT")) return EmptyReply(*this);
      SendFinalFrame(*this, fcfDCN | 1);
      ResetReply(*this);
      state_ = 36;
      return;
    case 36:
      if (!has("OK")) return EmptyReply(*this);
      SendModemCommand(*this, "ATH");
      ArmReplyTimer(26);
      state_ = 37;
      return;
    case 37:
      if (has("OK")) state_ = 44;
      else EmptyReply(*this);
      return;
    // Clears old reply text before the page result is awaited. Class 2 then expects OK and sends
    // its own end-of-page command in 39; Class 2.0 gets its result directly in 43.
    case 38:
      EmptyReply(*this);
      ArmReplyTimer(modem.dataTimeout);
      SetStatus(5);
      state_ = call.faxClass == fcClass2 ? 39 : 43;
      return;
    case 39:
      if (!has("OK")) return Fail(ecFaxSessionError);
      // 0 announces another page and 2 ends the fax, so this must be decided before NextPage moves
      // on.
      SendModemCommand(*this, QByteArray("AT+FET=") + (MorePages() ? "0" : "2"));
      ArmReplyTimer(modem.dataTimeout);
      state_ = 40;
      return;
    // The page status comes before the OK. A good status or a hang-up line is noted and the state
    // keeps waiting; the OK then leads to 42.
    case 40: {
      if (has("OK") && !ReplyHasCommand(*this, rplPageStatus)) {
        state_ = 42;
        return;
      }
      if (ReplyHasCommand(*this, rplHangup)) {
        modem.hangupCode = ParseHangupCode(modem.reply);
        ResetReply(*this);
        return;
      }
      if (!ReplyHasCommand(*this, rplPageStatus)) return Fail(ecFaxPageError, true);
      const QByteArray status = StripReplyPrefix(modem.reply);
      const char first = status.isEmpty() ? '\0' : status[0];
      // 1 and 3 accept the page, 2 asks for it again through state 41, and 4 or 5 end the session
      // as a remote hang-up.
      if (first == '1' || first == '3') {
        SetStatus(7);
        lastPageConfirmed_ = !MorePages();
        ResetReply(*this);
      } else if (first == '2') {
        SetStatus(6);
        ResetReply(*this);
        state_ = 41;
      } else if (first == '4' || first == '5') {
        Fail(ecFaxRemoteHangup, true);
      } else {
        Fail(ecFaxPageError, true);
      }
      return;
    }
    case 41: {
      // A Class 2.0 modem answers the page-status query with the status line before its OK.
      if (ReplyHasCommand(*this, rplPageStatus)) return ResetReply(*this);
      if (!has("OK")) return Fail(ecFaxSessionError, true);
      // Resends are counted over the whole fax, not per page. With maxRetries at 2, the third
      // rejected page ends the session.
      if (++retries_ > maxRetries) {
        port->PutString("AT+FKS\r");
        return Fail(ecFaxSessionError, true);
      }
      SendModemCommand(*this, "AT+FDT");
      if (!call.onCoverPage && !call.faxFile.isEmpty()) {
        int rc = SeekToPage(*this, call.currentPage);
        if (rc == 0) rc = ReadPageHeader(*this);
        if (rc != 0) return Fail(rc);
      } else {
        // Closing the text makes state 24 open the cover again from its first line.
        CloseCover();
      }
      state_ = 20;
      return;
    }
    // Reached once the page is accepted, so only here does the Class 2 path step to the next page.
    case 42: {
      if (!MorePages()) {
        state_ = 44;
        return;
      }
      const int rc = NextPage();
      if (rc != 0) return Fail(rc);
      SendModemCommand(*this, "AT+FDT");
      state_ = 20;
      return;
    }
    case 43:
      if (ReplyHasCommand(*this, rplHangup)) {
        modem.hangupCode = ParseHangupCode(modem.reply);
        ResetReply(*this);
        return;
      }
      if (has("OK")) {
        SetStatus(7);
        lastPageConfirmed_ = !MorePages();
        state_ = 42;
        return;
      }
      // ERROR here means the page was not accepted; the status query is answered in state 41,
      // whose OK starts the resend.
      if (has("ERROR")) {
        SendModemCommand(*this, "AT+FPS?");
        SetStatus(6);
        state_ = 41;
        return;
      }
      Fail(ecFaxPageError, true);
      return;
    // The retry count, cover flag and confirmation are cleared here so that the next fax starts
    // fresh.
    case 44:
      CloseCover();
      CloseFaxFile(*this);
      retries_ = 0;
      call.onCoverPage = false;
      SetStatus(43);
      PostFaxLog(flcTransmitOK);
      lastPageConfirmed_ = false;
      state_ = lineGone_ || userAbort_ ? 45 : 1;  // the run ends with the fax that was cut short
      SwitchToInitSpeed(*this);
      return;
    case 45:
      PostFaxStatus(false, true);
      FinishFax();
      // Marks the modem as needing initialisation again before another run.
      modem.modemInitialised = false;
      state_ = 47;
      return;
    case 46:
      CloseFaxFile(*this);
      CloseCover();
      PostFaxLog(flcTransmitFail);
      HangUpModem(*this);
      // With none of these set, one failed fax does not end the run: state 1 goes on to the next.
      if ((call.options & (afExitOnError | afAbortNoConnect)) || userAbort_ || lineGone_) {
        SetStatus(42, false);
        PostFaxStatus(false, true);
        FinishFax();
        modem.modemInitialised = false;
        state_ = 47;
      } else {
        state_ = 1;
      }
      SwitchToInitSpeed(*this);
      return;
    default:
      return;
  }
}

}  // namespace kw::fax
