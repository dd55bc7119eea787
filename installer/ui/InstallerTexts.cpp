/*
 * Fills a translator's languages with string tables that are built into the program as Qt
 * resources, one file for each language.
 */
#include "installer/ui/InstallerTexts.h"

#include "platform/core/Exception.h"

#include <QFile>

// Resources of a static library are registered by hand.
static void InitInstallerTexts() { Q_INIT_RESOURCE(InstallerTexts); }

namespace kw::installer {

const std::vector<TBrkwLanguage>& InstallerLanguages() {
  static const std::vector<TBrkwLanguage> languages = {brlEnglish, brlDutch,           brlFrench, brlGerman,
                                                       brlItalian, brlNorwegianNynorsk, brlSpanish};
  return languages;
}

void LoadInstallerTexts(TTranslator& translator) {
  // Must run before the first open, which finds no table until the resource is registered.
  InitInstallerTexts();
  for (const TBrkwLanguage ident : InstallerLanguages()) {
    TLanguage* language = translator.FindLanguage(ident);
    // A language the translator does not have is skipped, whereas a table that cannot be opened
    // ends the loading with an exception.
    if (!language) continue;
    QFile table(QStringLiteral(":/installer/lang/") + language->TextFileName());
    if (!table.open(QIODevice::ReadOnly))
      throw kw::Exception(QStringLiteral("The string table %1 is missing").arg(language->TextFileName()));
    language->Strings().LoadFromStream(table);
  }
}

}  // namespace kw::installer
