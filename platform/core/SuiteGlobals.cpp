/*
 * Keeps the shared texts as function-local statics, each built on its first call, so they are
 * usable even during static initialization; callers change the one copy through the reference.
 */
#include "platform/core/SuiteGlobals.h"

TSettingsLines* SettingsMemo = nullptr;

QString& AppDir() {
  static QString value;
  return value;
}
QString& UserDataDir() {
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
