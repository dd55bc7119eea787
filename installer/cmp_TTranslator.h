#pragma once
// The installer's translator: one string table per language. Controls that carry a translation id
// (the "GLID" property) take the text of that id in the target language; every other text is found
// by its wording in the table of the language it is written in and replaced by the text with the
// same id in the target language. Messages of the installer's code are English and translated by
// wording from the English table (TranslateEnglishText).
//
// The component walk goes over any QObject tree; what only a widget layer knows (windows, hiding
// while translating, item lists, fonts) comes through TComponentAccess.

#include "installer/exceptions_Brackwell.h"

#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kw::installer {

enum TBrkwLanguage {
  brlChineseSimplified, brlChineseTraditional, brlCzech, brlDanish, brlDutch, brlEnglish, brlFrench, brlGerman,
  brlGreek, brlHebrew, brlItalian, brlJapanese, brlKorean, brlNorwegianBokmal, brlNorwegianNynorsk, brlPolish,
  brlPortugese, brlRussian, brlSpanish, brlUser, brlVietnamese
};

// The property of a control that carries its translation id: > 0 the caption is that id's text,
// 0 translated by wording, < 0 never translated.
inline constexpr char kGLIDProperty[] = "GLID";

// Base of the install components' errors: its message passes through TranslateEnglishText first.
class IException : public ECustomBrackwellAbnormal {
 public:
  explicit IException(const QString& message);
  // The format is translated, then its %1, %2 ... are filled from `args`.
  IException(const QString& format, const QStringList& args);
};

class TLanguage;
class TTranslator;

struct TLanguageFont {
  QString Name;
  int Size = 8;
  int Charset = 0;  // Windows font character-set number
};

struct TLanguageElement {
  int Id = 0;
  TLanguage* Language = nullptr;
  int LineIndex = 0;  // 0-based line of the table
};

struct TLanguageString : TLanguageElement {
  QString Text;  // at most 255 characters
};

struct TLanguageMemo : TLanguageElement {
  QStringList Lines;
};

// A language's table as lines. Every change parses the whole table again while the language's
// automatic parsing is on; Assign and LoadFromStream parse once at the end.
class TLangFormatStrings {
 public:
  explicit TLangFormatStrings(TLanguage& language) : language_(language) {}
  const QStringList& Lines() const { return lines_; }
  int Count() const { return int(lines_.size()); }
  void Add(const QString& line);
  void AddStrings(const QStringList& lines);
  void Insert(int index, const QString& line);
  void Move(int from, int to);
  void Delete(int index);
  void Clear();
  void Assign(const QStringList& lines);
  // Reads UTF-8 lines.
  void LoadFromStream(QIODevice& stream);

 private:
  void Changed();
  void Bulk(const std::function<void()>& change);

  TLanguage& language_;
  QStringList lines_;
};

class TLanguage {
 public:
  TLanguage(TTranslator& translator, TBrkwLanguage ident);
  TLanguage(const TLanguage&) = delete;
  TLanguage& operator=(const TLanguage&) = delete;

  TBrkwLanguage LanguageIdent() const { return ident_; }
  QString DisplayName() const;
  QString BitmapResourceName() const;
  QString TextFileName() const;
  TTranslator& Translator() const { return translator_; }

  TLanguageFont Font;
  bool FontOverride = false;  // windows take a copy of Font instead of the table's face and set
  TLangFormatStrings& Strings() { return strings_; }
  const TLangFormatStrings& Strings() const { return strings_; }
  void SetStrings(const QStringList& lines) { strings_.Assign(lines); }
  bool AutoParse = true;

  void ClearElements();
  // Rebuilds the elements from the table; on a bad line clears them and throws kw::Exception.
  void ParseStrings();
  const TLanguageString* FindStringById(int id) const;
  const TLanguageMemo* FindMemoById(int id) const;
  // Compared as a whole without case.
  const TLanguageString* FindStringByText(const QString& text) const;
  // Compared exactly, the lines joined with line breaks.
  const TLanguageMemo* FindMemoByLines(const QStringList& lines) const;
  int StringCount() const { return int(strings_elements_.size()); }
  int MemoCount() const { return int(memos_.size()); }
  const TLanguageString& StringElement(int i) const { return strings_elements_.at(size_t(i)); }
  const TLanguageMemo& MemoElement(int i) const { return memos_.at(size_t(i)); }

 private:
  TTranslator& translator_;
  TBrkwLanguage ident_;
  TLangFormatStrings strings_;
  std::vector<TLanguageString> strings_elements_;
  std::vector<TLanguageMemo> memos_;
};

// A list of texts a control keeps outside its string properties.
struct TTextList {
  std::function<QStringList()> Get;
  std::function<void(const QStringList&)> Set;
  bool AsLines = false;  // a memo: translated as one multi-line text; else item by item
};

// What the component walk needs from the user-interface layer. The defaults serve plain QObjects.
class TComponentAccess {
 public:
  virtual ~TComponentAccess();
  // Forms are translated when asked for, never as another component's children.
  virtual bool IsForm(const QObject& object) const;
  // Hides a control (unless it is a form or an image) and switches off its automatic sizing while
  // it is translated; the answer restores both and lets it lay out its children again.
  virtual std::function<void()> Suspend(QObject& object) const;
  // The property holding the caption of an id-carrying control.
  virtual QByteArray CaptionProperty(const QObject& object) const;
  // Memo lines, list and combo items, radio group items, list view column captions.
  virtual std::vector<TTextList> TextLists(QObject& object) const;
  // Controls whose child controls take the font with them (widgets by default).
  virtual bool IsWindowedControl(const QObject& object) const;
  // Gives a control a font: the whole `font` when `whole`, else its character set and face, and a
  // size of at least font.Size.
  virtual void ApplyFont(QObject& object, const TLanguageFont& font, bool whole) const;
};

class TTranslator : public QObject {
 public:
  explicit TTranslator(QObject* owner = nullptr);
  ~TTranslator() override;

  int LanguageCount() const { return int(languages_.size()); }
  TLanguage& Languages(int index) const { return *languages_.at(size_t(index)); }
  TLanguage* FindLanguage(TBrkwLanguage language) const;
  TLanguage* UserLanguage() const;
  TLanguage* TargetLanguage() const;

  TBrkwLanguage TranslateIntoLanguage = brlUser;

  QString TranslateText(TBrkwLanguage from, const QString& text) const;
  QString TranslateId(int id, const QString& defaultText) const;
  QStringList TranslateLines(TBrkwLanguage from, const QStringList& lines) const;
  // Translates the component and everything it owns; answers the language its texts are in now.
  TBrkwLanguage TranslateComponent(TBrkwLanguage from, QObject* component);
  TBrkwLanguage TranslateComponentInto(TBrkwLanguage from, TBrkwLanguage into, QObject* component);
  void ApplyTargetFont(QObject* control, bool noFallback) const;
  void ApplyTargetFontIn(TBrkwLanguage language, QObject* control, bool noFallback);

  const TComponentAccess& Access() const { return *access_; }
  void SetComponentAccess(std::unique_ptr<TComponentAccess> access);

  TLanguage* lgChineseSimplified() const { return FindLanguage(brlChineseSimplified); }
  TLanguage* lgChineseTraditional() const { return FindLanguage(brlChineseTraditional); }
  TLanguage* lgCzech() const { return FindLanguage(brlCzech); }
  TLanguage* lgDanish() const { return FindLanguage(brlDanish); }
  TLanguage* lgDutch() const { return FindLanguage(brlDutch); }
  TLanguage* lgEnglish() const { return FindLanguage(brlEnglish); }
  TLanguage* lgFrench() const { return FindLanguage(brlFrench); }
  TLanguage* lgGerman() const { return FindLanguage(brlGerman); }
  TLanguage* lgGreek() const { return FindLanguage(brlGreek); }
  TLanguage* lgHebrew() const { return FindLanguage(brlHebrew); }
  TLanguage* lgItalian() const { return FindLanguage(brlItalian); }
  TLanguage* lgJapanese() const { return FindLanguage(brlJapanese); }
  TLanguage* lgKorean() const { return FindLanguage(brlKorean); }
  TLanguage* lgNorwegianBokmal() const { return FindLanguage(brlNorwegianBokmal); }
  TLanguage* lgNorwegianNynorsk() const { return FindLanguage(brlNorwegianNynorsk); }
  TLanguage* lgPolish() const { return FindLanguage(brlPolish); }
  TLanguage* lgPortugese() const { return FindLanguage(brlPortugese); }
  TLanguage* lgRussian() const { return FindLanguage(brlRussian); }
  TLanguage* lgSpanish() const { return FindLanguage(brlSpanish); }
  TLanguage* lgVietnamese() const { return FindLanguage(brlVietnamese); }

 private:
  void TranslateProperties(TBrkwLanguage from, QObject& component) const;

  std::vector<std::unique_ptr<TLanguage>> languages_;
  std::unique_ptr<TComponentAccess> access_;
};

// The first translator created in the process (null when there is none).
TTranslator* GlobalTranslator();

// These use the global translator; without one they answer their input or do nothing.
QString TranslateEnglishText(const QString& text);
TBrkwLanguage TranslateFormFrom(TBrkwLanguage from, QObject* form);
TBrkwLanguage TranslateFormFromInto(TBrkwLanguage from, TBrkwLanguage into, QObject* form);
void SetFormFont(QObject* form, bool noFallback);
void SetFormFontIn(TBrkwLanguage language, QObject* form, bool noFallback);

// Display name; for brlUser the name of the user's language (empty when it cannot be found).
QString LangIdToString(TBrkwLanguage language);
// Throws kw::Exception "Unrecognized language" for brlUser and values above brlVietnamese.
int LangIdToCharset(TBrkwLanguage language);
// Primary language in bits 0-9, sub-language in bits 10-15.
TBrkwLanguage WinLangIdToLanguage(int windowsLanguageId);
// The Windows language id of the user's language from the locale settings (LC_ALL, LC_MESSAGES,
// LANG); -1 when none is set.
int UserWindowsLanguageId();
void ApplyLanguageFont(QObject* control, const TLanguage& language);

}  // namespace kw::installer
