#pragma once
// The program-wide texts and settings every part of the suite reads: the main window's unit-wide
// texts (empty at start; the main window's creation fills AppDir and MainCaption) and the settings
// memo. They live down here so that no feature has to include the main window to reach them.

#include <QString>

class TSettingsLines;

// The program folder, ending in "/".
QString& AppDir();
// The user's own data folder, ending in "/", when it is not the program folder (an installation for
// every user): set by the main window's creation.
QString& UserDataDir();
// The folder of the user's data (Data, Docs, Mail, the lists the suite keeps), ending in "/".
inline QString DataDir() { return UserDataDir().isEmpty() ? AppDir() : UserDataDir(); }
// The main window's caption, " Ze Ruzava 1.5".
QString& MainCaption();
QString& PgpPassPhrase();
QString& PgpRecipientId();
QString& ReplyToAddress();
QString& ReplySubject();
struct TLetterTexts {
  QString LetterGreeting, LetterFirstName, LetterLastName, LetterCompany, LetterAddress1, LetterAddress2,
      LetterAddress3;
};
TLetterTexts& LetterTexts();

// The settings record's lines (the settings window's DBMemoHide); null while that window does not exist.
extern TSettingsLines* SettingsMemo;

// The application title, also part of the registry keys of the window settings.
inline constexpr char kApplicationTitle[] = "Ze Ruzava 1.5";
// The database alias of the Data folder.
inline constexpr char kDatabaseAlias[] = "Zazizo";
