/*
 * Holds the main window's captions and hints in seven languages and hands them out as one flat
 * list of strings. Each Row gives eight strings, its key and then the texts in the order Dutch,
 * English, French, German, Italian, Norwegian, Spanish. MainWindowTexts walks kRows from top to
 * bottom, so the meaning of a string depends on its position alone, and both row order and column
 * order matter.
 */
#include "shell/MainTexts.h"

namespace {

// The array fixes seven texts a row: an eighth does not compile, but a missing one does. Leave out
// the Norwegian text and the Spanish one slides into its place, with a null pointer at the end. A
// text that does not exist is therefore written as "", as in the hint of MnBtnSetup.
struct Row {
  const char* key;
  const char* texts[7];
};

// These two keys name no widget: the quote mark is a ditto sign for the named row above. Rows
// using them must stay directly below that row, or they attach to another name.
const char* const kHint = "\".Hint";
const char* const kMore = "\"";

// A speed button has no caption: seven empty texts, then its hint.
#define SPEED(name, nl, en, fr, de, it, no, es) \
  {name, {"", "", "", "", "", "", ""}}, {kHint, {nl, en, fr, de, it, no, es}}

// SPEED makes two rows, so MnBtnHelp yields 16 strings: its name, seven empty captions, the hint
// key, then Help, Help, Aide and so on. MnComboBoxLang has seven rows, one for each entry of the
// box, and each row gives that entry's name in all seven languages. Those entries follow the same
// order as the columns, Dutch first and Spanish last, so a language added or moved in one must be
// changed in the other.
const Row kRows[] = {
    SPEED("MnBtnSetup", "Aanmaken", "Setup", "Configurer", "Konfigieren", "Preparare", "", "Preparer"),
    SPEED("MnBtnHelp", "Help", "Help", "Aide", "Hilfe", "Aiuto", "Hjelp", "Ayuda"),
    SPEED("MnBtnAbout", "Over Ve Ruvevu...", "About Ve Ruvevu...", "A propos de Ve Ruvevu...", "Über Ve Ruvevu...",
          "Informazioni su Ve Ruvevu...", "Om Ve Ruvevu...", "Acerca de Ve Ruvevu..."),
    SPEED("MnBtnExit", "Ve Ruvevu afsluiten ", "Exit Ve Ruvevu ", "Quitter Ve Ruvevu ", "Ve Ruvevu beenden ",
          "Esci da Ve Ruvevu ", "Avslutt Ve Ruvevu ", "Salir de Ve Ruvevu "),
    SPEED("BtnNetConnect", "Verbinden met Internet", "Connect to Internet", "Connexion a Internet",
          "Mit dem Internet verbinden", "Connetti a Internet", "Koble til Internett", "Conectar a Internet"),
    {"MnComboBoxLang", {"Hollands", "Dutch", "Neerlandais", "Hollandische", "Olandese", "Nederlandsk", "Holandes"}},
    {kMore, {"Engels", "English", "Anglais", "Englisch", "Inglese", "", "Ingles"}},
    {kMore, {"Frans", "French", "Francais", "Franzosisch", "Francese", "Fransk", "Frances"}},
    {kMore, {"Duits", "German", "Allemand", "Deutsch", "Tedesco", "Tysk", "Aleman"}},
    {kMore, {"Italiaans", "Italian", "Italien", "Italienisch", "Italiano", "Italiensk", "Italiano"}},
    {kMore, {"Noors", "Norwegian", "Norvegien", "Norwegisch", "Norvegese", "Norsk", "Noruego"}},
    {kMore, {"Spaans", "Spanish", "Espagnol", "Spanisch", "Spagnolo", "Spansk", "Espanol"}},
    {"WpTabSheet", {"Kw Woords", "Kw Words", "Kw Mots", "Kw Worts", "Kw Parole", "Kw Ords", "Kw Palabres"}},
    SPEED("WpBtnFileNew", "Nieuw document", "New document", "Nouveau document", "Neues Dokument", "Nuovo documento",
          "Nytt dokument", "Nuevo documento"),
    SPEED("WpBtnStartLtr", "Nieuwe brief beginnen", "Start a new letter", "Commencer une lettre",
          "Neuen Brief beginnen", "Inizia una lettera", "Start et nytt brev", "Empezar una carta"),
    SPEED("WpBtnFileOpen", "Bestaand document openen", "Open an existing document", "Ouvrir un document",
          "Dokument offnen", "Apri un documento", "Apne et dokument", "Abrir un documento"),
    SPEED("WpBtnFileSave", "Document opslaan", "Save this document", "Enregistrer ce document", "Dokument speichern",
          "Salva il documento", "Lagre dokumentet", "Guardar el documento"),
    SPEED("WpBtnFileClose", "Document sluiten", "Close this document", "Fermer ce document", "Dokument schliessen",
          "Chiudi il documento", "Lukk dokumentet", "Cerrar el documento"),
    SPEED("WpBtnPrtPreview", "Afdrukvoorbeeld", "Print Preview", "Apercu avant impression", "Druckvorschau",
          "Anteprima di stampa", "Forhandsvisning", "Vista preliminar"),
    SPEED("WpBtnFilePrint", "Document afdrukken", "Print this document", "Imprimer ce document", "Dokument drucken",
          "Stampa il documento", "Skriv ut dokumentet", "Imprimir el documento"),
    SPEED("WpBtnFileEmail", "Document e-mailen", "Email this document", "Envoyer ce document par e-mail",
          "Dokument per E-Mail senden", "Invia il documento per e-mail", "Send dokumentet som e-post",
          "Enviar el documento por correo"),
    SPEED("BtnFax", "Document faxen", "Fax this document", "Faxer ce document", "Dokument faxen",
          "Invia il documento per fax", "Fakse dokumentet", "Enviar el documento por fax"),
    SPEED("WpBtnReplace", "Zoeken / Vervangen", "Search / Replace", "Rechercher / Remplacer", "Suchen / Ersetzen",
          "Cerca / Sostituisci", "Sok / Erstatt", "Buscar / Reemplazar"),
    SPEED("WpBtnUndo", "Ongedaan maken", "Undo", "Annuler", "Ruckgangig", "Annulla", "Angre", "Deshacer"),
    SPEED("WpBtnSpellCk", "Spellingcontrole", "Spell Check", "Orthographe", "Rechtschreibung", "Controllo ortografico",
          "Stavekontroll", "Ortografia"),
    SPEED("WpBtnFont", "Lettertypen & kenmerken", "Fonts & Attributes", "Polices & attributs",
          "Schriftarten & Attribute", "Caratteri & attributi", "Skrifter & attributter", "Fuentes & atributos"),
    {"CkBoxText", {"tekst", "text", "texte", "text", "testo", "tekst", "texto"}},
    {kHint, {"ASCII tekst", "plain ASCII file", "ASCII texte", "ASCII text", "ASCII testo", "ASCII", "ASCII texto"}},
    {"CbTabSheet", {"Contacten", "Contacts", "Contacts", "Kontakte", "Contatti", "Kontakter", "Contactos"}},
    {"ClTabSheet", {"Kalender", "Calendar", "Calendrier", "Kalender", "Calendario", "Kalender", "Calendario"}},
    {"RfTabSheet", {"Naslag", "Reference", "Reference", "Nachschlagen", "Riferimento", "Referanse", "Referencia"}},
    {"TabUtils", {"Programmeren", "Utilities", "Programmons", "Dienstprogrammen", "Programms", "Programmene", "Programas"}},
};

#undef SPEED

}  // namespace

// The list is built anew at each call. With rows and languages counted from 0, a text stands at 8
// * row + 1 + language. The German hint of MnBtnSetup is row 1, language 3, so 8 + 1 + 3 = 12,
// which is "Konfigieren".
QStringList MainWindowTexts() {
  QStringList words;
  for (const Row& row : kRows) {
    words.append(QString::fromUtf8(row.key));
    // Decoded as UTF-8 because some texts, such as "Über", hold letters outside ASCII; the source
    // file must stay in that encoding. Empty texts are appended too, since skipping one would
    // shift everything after it.
    for (const char* text : row.texts) words.append(QString::fromUtf8(text));
  }
  return words;
}
