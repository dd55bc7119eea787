#pragma once
// The spell checker's languages and the texts it shows in each of them.

#include <QString>

namespace kw::spell {

enum TLanguages { lgEnglish, lgDutch, lgFrench, lgGerman, lgItalian, lgNorwegian, lgSpanish };
inline constexpr int kLanguageCount = 7;

// Accent buttons of the spell dialogs; a set of them is an or-ed TAccentSet.
enum TAccents { acFrench = 1, acGerman = 2, acNorwegian = 4, acSpanish = 8 };
using TAccentSet = int;

struct TLanguageTexts {
  const char16_t* DictionaryName;  // base name of the language's dictionary file
  const char16_t* FoundStatus;     // status of a known word
  const char16_t* NotFoundStatus;  // status of an unknown word
  const char16_t* AddQuestion;     // %s: the word
  const char16_t* AlreadyKnown;    // %s: the word
  const char16_t* CannotAdd;       // %s: a word holding a letter the user dictionary's page lacks
  const char16_t* NoErrors;        // end of a check without replacement
  const char16_t* Complete;        // end of a check with replacements
  const char16_t* Caption;         // of every spell dialog
};

// The texts of a language (English for a value out of range).
const TLanguageTexts& LanguageTexts(TLanguages language);

// The text with every "%s" replaced by `word`.
QString WithWord(const char16_t* text, const QString& word);

}  // namespace kw::spell
