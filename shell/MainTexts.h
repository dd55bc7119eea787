#pragma once
// The main window's translation list: rows of a key and seven texts (Dutch, English, French,
// German, Italian, Norwegian, Spanish).

#include <QStringList>

QStringList MainWindowTexts();
