#pragma once
// The installer's own string tables: English, Dutch, French, German, Italian, Norwegian Nynorsk and
// Spanish, all with the same ids in the same order.

#include "installer/cmp_TTranslator.h"

namespace kw::installer {

// The languages that carry a table.
const std::vector<TBrkwLanguage>& InstallerLanguages();
// Loads the tables into `translator`. Throws kw::Exception when a table is missing or bad.
void LoadInstallerTexts(TTranslator& translator);

}  // namespace kw::installer
