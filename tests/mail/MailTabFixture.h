#pragma once
// The Email tab on a private program folder: a copy of the shipped Data folder, a Mail folder, the
// data module's mail tables and mail part, headless; sqlite3 reads what the tab stored.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "controls/ExtPage.h"
#include "mail/DataModMail.h"
#include "mail/ui/EmailTab.h"
#include "platform/db/SettingsLines.h"
#include "platform/db/Table.h"
#include "platform/ui/ScriptedDialogs.h"
#include "words/kwRich.h"

namespace kw::mail::test {

class MailTabFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString Sql(const QString& sql) const;
  // Stores a message as the mail flows do (number, file, row); returns its number.
  int AddMessage(const QString& folder, const QString& sender, const QString& subject, const QByteArray& text);
  // Answers the next input dialog (PasswordInputQuery) by typing `text` and pressing OK.
  void AnswerTyped(const QString& text);
  // Selects the folder node of that name (showing it again when it is selected already).
  void SelectFolder(const QString& name);
  // Lets events in until a large message selected has been read (the view then fills from the loop).
  void WaitForMessageRead();
  QStringList MailFiles() const;
  // Sets settings lines and posts them.
  void SetSetting(int line, const QString& text);
  // Local time follows the POSIX zone `tz` ("JST-9": nine hours east of UTC) until the test ends;
  // every test starts in UTC, whatever zone this computer is in.
  void SetTimeZone(const char* tz);

  QTemporaryDir dir_;
  QByteArray savedConfig_, savedTimeZone_;
  QString savedAppDir_;
  db::TTable email_, folders_, accounts_, refdocs_;
  db::TDataSource emailSrc_{&email_}, accountSrc_{&accounts_}, refdocSrc_{&refdocs_};
  std::unique_ptr<TSettingsLines> settings_;
  std::unique_ptr<TDataModMail> data_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<words::TkwRichEdit> replyEditor_;  // the "new document" a reply starts
  int droppedDocuments_ = 0;                         // times a reply took its new document back
  QStringList addedContacts_;                        // the addresses "Add to contacts" was given
  TEmailTab* tab_ = nullptr;
  ui::TScriptedDialogs dialogs_;
};

}  // namespace kw::mail::test
