#pragma once
// The objects that live for the whole run and the main window's unit-wide texts. The program body
// creates the objects at start-up (KwOffice.cpp); everything else reaches them through these.

#include <QString>

class TMnForm;
class TDataMod;
class TSetupForm;
class TFindReplaceForm;

extern TMnForm* MnForm;
extern TDataMod* DataMod;
extern TSetupForm* SetupForm;
extern TFindReplaceForm* FindReplaceForm;

// The program folder, ending in "/".
QString& AppDir();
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

// The application title, also part of the registry keys of the window settings.
inline constexpr char kApplicationTitle[] = "Ze Ruzava 1.5";
// The database alias of the Data folder.
inline constexpr char kDatabaseAlias[] = "Zazizo";
