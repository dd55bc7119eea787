/*
 * Keeps the checker's wording in one constant table, a row for each language, and hands it out. A
 * caller gets a row from LanguageTexts and passes a text that holds a %s through WithWord, which
 * gives the finished QString. The table is never written and lives as long as the program, so the
 * references and pointers into it may be kept.
 */
#include "words/spell/SpellGbl.h"

namespace kw::spell {
namespace {

// The enum value is the row index, so the rows must stand in TLanguages order: lgGerman is 3 and
// takes the fourth row. Within a row the texts go by position to the fields of TLanguageTexts; as
// they share one type, two swapped texts would still compile.
constexpr TLanguageTexts kTexts[kLanguageCount] = {
    {u"English", u"Word found:", u"Not found:", u"Add \"%s\" to dictionary?", u"\"%s\" already in dictionary.",
     u"\"%s\" holds a letter the user dictionary cannot store; it was not added.",
     u"No errors found. Spell checking complete...", u"Spell checking complete.", u"Spell Checker"},
    {u"Dutch", u"Gevonden:", u"Niet gevonden:", u"Add \"%s\" to dictionary?", u"\"%s\" already in dictionary.",
     u"\"%s\" bevat een letter die het eigen woordenboek niet kan opslaan; het is niet toegevoegd.",
     u"Geen spelfouten. Spellingcontrole voltooid...", u"Spellingcontrole voltooid...", u"Spellingcontrole"},
    {u"French", u"Mot trouvé", u"Pas dans le dictionaire", u"Ajouter \"%s\" au dictionaire?",
     u"\"%s\" déjà dans le dictionare.",
     u"\"%s\" contient une lettre que le dictionnaire personnel ne peut pas enregistrer ; il n'a pas été ajouté.",
     u"Pas d'erreurs. Vérification de l'orthographe terminée.", u"Vérification de l'orthographe terminée.",
     u"Vérification de l'orthographe"},
    {u"German", u"Gefundenes Wort", u"Nicht Gefunden", u"\"%s\" in Wörterbuch einfügen?",
     u"\"%s\" ist schon im Wörterbuch",
     u"\"%s\" enthält einen Buchstaben, den das Benutzerwörterbuch nicht speichern kann; es wurde nicht eingefügt.",
     u"Keine Fehler gefunden. Rechtschreibprüfung vollständig.", u"Rechtschreibprüfung vollständig.",
     u"Rechtschreibprüfung"},
    {u"Italian", u"Parola trovata", u"Non trovata", u"¿Quiere añadir \"%s\" al diccionario?",
     u"\"%s\" ya esta en el diccionario.",
     u"\"%s\" contiene una lettera che il dizionario personale non può salvare; non è stata aggiunta.",
     u"Controllo ortografico completato. Nessun errore...", u"Controllo ortografico completato.",
     u"Controllo Ortografico"},
    {u"Norwegian", u"Støpe:", u"Ne Støpe:", u"Add \"%s\" to dictionary?", u"\"%s\" already in dictionary.",
     u"\"%s\" inneholder en bokstav som brukerordboken ikke kan lagre; det ble ikke lagt til.",
     u"No errors found. Spell checking complete...", u"Spell checking complete.", u"Spell Checker"},
    {u"Spanish", u"Se encontró:", u"No se encontró:", u"¿Quiere añadir \"%s\" al diccionario?",
     u"\"%s\" ya está en el diccionario.",
     u"\"%s\" contiene una letra que el diccionario personal no puede guardar; no se añadió.",
     u"Se terminó de verificar la ortografía.\rNo se encontraron errores...", u"Se terminó de verificar la ortografía.",
     u"Verificación de Ortografía"},
};

}  // namespace

const TLanguageTexts& LanguageTexts(TLanguages language) {
  // The last row is 6, so a 7 read from elsewhere and cast to the enum gets row 0, English,
  // instead of reading past the table.
  return kTexts[language >= 0 && language < kLanguageCount ? language : lgEnglish];
}

QString WithWord(const char16_t* text, const QString& word) {
  // With the word kat, Add "%s" to dictionary? becomes Add "kat" to dictionary?. The search goes
  // on behind the inserted word, so a word that holds %s itself is not expanded again.
  return QString::fromUtf16(text).replace(QStringLiteral("%s"), word);
}

}  // namespace kw::spell
