#include "pim/dialerPlus.h"

#include <array>

#include "platform/core/MainThread.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/DataSource.h"
#include "platform/db/SettingsLines.h"
#include "platform/db/Table.h"
#include "platform/serial/ComPort.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"

namespace {

struct TDialerTexts {
  const char16_t *confirmBefore, *confirmAfter, *openBefore, *openAfter, *pickUp, *dialError;
};

// Indexed by TLanguage.
constexpr std::array<TDialerTexts, 7> kTexts{{
    {u"About to dial the number", u". Are you sure?", u"Unable to open ", u"",
     u"Pick up phone, wait until number finishes dialing, click OK", u"Unable to dial number"},
    {u"Weet u zeker dat u nummer", u" wilt kiezen ?", u"Kan  ", u" niet openen", u"Pak de telefoon op",
     u"Kan dit nummer niet kiezen"},
    {u"Wollen Sie die Nummer ", u" wählen ?", u"Fehler beim Ansprechen des  ",
     u" Ports. Bitte überprüfen Sie, ob das Modem richtig angeschlossen ist und ob keine weitere "
     u"Kommunikationssoftware aktiv ist.",
     u"Nummer gewählt - Bitte nehmen Sie den Hörer ab und klicken dann auf OK",
     u"Kann die angegebene Nummer nicht erreichen"},
    {u"Appeler le nombre ", u" maintenant ?", u"Incapable de ouvrir  ", u"", u"Prenez le telephone",
     u"Incapable de telephoner ce nombre"},
    {u"Telefonear numero ", u" actualidad ?", u"No poder abierta  ", u"", u"Escoger telefono",
     u"No poder telefonear numero"},
    {u"Telefonare numero ", u" ora ?", u"Incapace asprire  ", u"", u"Prendere telefono", u"Incapace telefonata numero"},
    {u"Klar til telefon antallet ", u" Deg egent ?", u"Ikke mulig til åpbne  ", u"",
     u"Pick opp phone, vente inntil antall slutter dialing, dengang klikke OK", u"Ikke mulig til tallskive antall"},
}};

QString Str(const char16_t* text) { return QString::fromUtf16(text); }

// Lets the dispatcher hand what was written to the device before the port closes and drops it;
// a cancel ends the wait, and the write counts as failed. The wait runs inside the dial's input
// hold, which takes Escape, Exit and a close as the cancel and drops other input.
bool Drain(kw::serial::TFxComPort& port, const bool& canceled) {
  return kw::core::WaitWhile([&] { return port.OutBuffUsed() > 0 && !canceled; }, 5000,
                             kw::core::TWaitInput::InputJudged) &&
         !canceled;
}

bool Write(kw::serial::TFxComPort& port, const QString& text, const bool& canceled) {
  return port.PutString(text.toLatin1()) == kw::serial::ecOK && Drain(port, canceled);
}

// A settings line read from the stored "SetupRecord" row itself, whatever row a window shows.
int StoredSetting(int line, int defaultValue) {
  kw::db::TTable refdocs;
  refdocs.SetDatabaseName(QString::fromLatin1(kDatabaseAlias));
  refdocs.SetTableName(QStringLiteral("refdocs"));
  refdocs.Open();
  kw::db::TDataSource source(&refdocs);
  if (!refdocs.Locate(QStringLiteral("RecordName"), QStringLiteral("SetupRecord"))) return defaultValue;
  return TSettingsLines(&source).IntegerLine(line, defaultValue);
}

}  // namespace

std::optional<QString> DialString(const QString& number) {
  QString digits;
  for (const QChar ch : kw::text::AsciiDigits(number)) {
    // Blanks and the separators people write numbers with carry nothing for the modem.
    if (QStringLiteral(" -().").contains(ch)) continue;
    // Dial characters; "/" is a short pause ("0221/123456").
    if (!(ch >= u'0' && ch <= u'9') && !QStringLiteral("*#,WPT+/").contains(ch.toUpper())) return std::nullopt;
    digits += ch;
  }
  if (digits.isEmpty()) return std::nullopt;
  return digits;
}

QString TDialer::Dial() {
  if (Mode == mTapi) return QStringLiteral("TapiNotAvailable");
  const TDialerTexts& texts = kTexts[Language];
  const std::optional<QString> digits = DialString(NumberToDial);
  if (!digits) {
    kw::ui::MessageDlg(Str(texts.dialError) + QStringLiteral("\r\n\"") + NumberToDial + QLatin1Char('"'),
                       kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
    return QStringLiteral("DIALERROR");
  }
  if (Confirm && kw::ui::MessageDlg(Str(texts.confirmBefore) + NumberToDial + Str(texts.confirmAfter),
                                    kw::ui::TMsgDlgType::mtConfirmation,
                                    kw::ui::mbYes | kw::ui::mbNo) != kw::ui::mrYes)
    return QString();
  // From opening the port to closing it the waits let events in: no timed action may start, and
  // the windows take no input. Escape or a close (Exit) cancels: the wait for the modem ends,
  // nothing more is sent and the port closes.
  bool canceled = false;
  kw::ui::TInputHold hold({}, [&canceled] { canceled = true; });
  hold.EscapeCancels();
  const QString status = DialOnPort(*digits, canceled);
  // Input given while the port opened or closed meets the hold, never the windows after it.
  kw::ui::TInputHold::Drain();
  return status;
}

QString TDialer::DialOnPort(const QString& digits, bool& canceled) {
  const TDialerTexts& texts = kTexts[Language];
  const QString portName = QStringLiteral("COM") + QString::number(ComPort + 1);
  kw::serial::TFxComPort port;
  port.SetComNumber(ComPort + 1);
  try {
    port.Open();
  } catch (const kw::serial::EComPortError&) {
    kw::ui::MessageDlg(Str(texts.openBefore) + portName + Str(texts.openAfter), kw::ui::TMsgDlgType::mtError,
                       kw::ui::mbOK);
    return QStringLiteral("COMOPENERROR");
  }
  QString status;
  if (Write(port, DialCommand + digits + QStringLiteral("\r\n"), canceled)) {
    kw::ui::MessageDlg(Str(texts.pickUp), kw::ui::TMsgDlgType::mtInformation, kw::ui::mbOK);
    status = QStringLiteral("OK");
    // Hangs the modem up; the call goes on on the handset. A cancel given before has nothing left
    // to stop, and the modem must not stay off the hook; one given while the modem is slow to take
    // it ends the wait.
    canceled = false;
    Write(port, QStringLiteral("ATH\r\n"), canceled);
  } else if (!canceled) {
    kw::ui::MessageDlg(Str(texts.dialError), kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
    status = QStringLiteral("DIALERROR");
  }
  port.Close();
  return status;
}

void DialContact(TDialer& dialer, const QString& phone, int languageIndex) {
  dialer.NumberToDial = phone;
  if (phone.isEmpty()) {
    kw::ui::ShowMessage(QStringLiteral("No Phone number for this Contact"));
    return;
  }
  // The interface languages in their combo order: Dutch, English, French, German, Italian, Norwegian, Spanish.
  constexpr std::array<TLanguage, 7> kLanguages{dlDutch, dlEnglish, dlFrench, dlGerman, dlItalian, dlNorwegian,
                                                dlSpanish};
  if (languageIndex >= 0 && languageIndex < 7) dialer.Language = kLanguages[languageIndex];
  const int port = StoredSetting(6, -1);
  if (port >= 0 && port <= 3) dialer.ComPort = TComPort(port);
  const int type = StoredSetting(7, -1);
  if (type == 0) dialer.DialCommand = QStringLiteral("ATDT");
  if (type == 1) dialer.DialCommand = QStringLiteral("ATDP");
  dialer.Dial();
}
