#pragma once
// One line of text asked in a small modal window, masked or plain. True exactly when the window
// ended with OK; `value` changes only then. Input is limited to 255 characters.

#include <QChar>
#include <QString>

bool PasswordInputQuery(const QString& caption, const QString& prompt, QString& value, QChar passwordChar);
