/*
 * Defines the run-long object pointers, null until assigned, and the shared texts, each a
 * function-local static returned by reference and so constructed on first use, whatever order
 * files initialise in.
 */
#include "shell/Globals.h"

TMnForm* MnForm = nullptr;
TDataMod* DataMod = nullptr;
TSetupForm* SetupForm = nullptr;
TFindReplaceForm* FindReplaceForm = nullptr;

QString& AppDir() {
  static QString value;
  return value;
}
QString& MainCaption() {
  static QString value;
  return value;
}
QString& PgpPassPhrase() {
  static QString value;
  return value;
}
QString& PgpRecipientId() {
  static QString value;
  return value;
}
QString& ReplyToAddress() {
  static QString value;
  return value;
}
QString& ReplySubject() {
  static QString value;
  return value;
}
TLetterTexts& LetterTexts() {
  static TLetterTexts value;
  return value;
}
