/*
 * Translates texts, whole component trees and fonts between the installer's languages. Each
 * language holds a list of lines that ParseStrings turns into strings and memos keyed by a number;
 * a translation finds the text in the source language, takes its number and looks that number up
 * in the target language. A step that finds nothing hands back the original text.
 * TranslateIntoLanguage, which the "Into" and "In" variants swap for one call, selects the target,
 * and brlUser is resolved from the locale variables on every lookup. The free functions work
 * through the first translator created and do nothing useful without one.
 */
#include "installer/cmp_TTranslator.h"

#include "installer/routines_Strings.h"
#include "platform/text/WholeCharacters.h"

#include <QLocale>
#include <QMetaProperty>
#include <QTextStream>

namespace kw::installer {
namespace {

// Bounds the text of a string line only: ParseStrings stores a longer one shortened, so the full
// text no longer matches it in FindStringByText. Memo lines are not cut.
constexpr int kMaxStringLength = 255;

struct LanguageRecord {
  const char* displayName;
  const char* bitmap;
  const char16_t* face;
  int minSize;
  int charset;
  int primary;  // Windows primary language id
  int sub;      // sub-language, or -1 for any
};

// In TBrkwLanguage order; brlUser has no record of its own.
const LanguageRecord kLanguages[] = {
    {"ChineseSimplified", "BM_LANG_SIMPCHINESE", u"新細明體", 9, 134, 4, -1},
    {"ChineseTraditional", "BM_LANG_CHINESE_TRADITIONAL", u"新細明體", 9, 136, 4, 1},
    {"Czech", "BM_LANG_CZECH", u"Arial", 8, 238, 5, -1},
    {"Danish", "BM_LANG_DANISH", u"Arial", 8, 0, 6, -1},
    {"Dutch", "BM_LANG_DUTCH", u"Arial", 8, 0, 19, -1},
    {"English", "BM_LANG_ENGLISH", u"Arial", 8, 0, 9, -1},
    {"French", "BM_LANG_FRENCH", u"Arial", 8, 0, 12, -1},
    {"German", "BM_LANG_GERMAN", u"MS Sans Serif", 8, 0, 7, -1},
    {"Greek", "BM_LANG_GREEK", u"SGreek", 8, 0, 8, -1},
    {"Hebrew", "BM_LANG_HEBREW", u"Arial", 8, 177, 13, -1},  // the face table has no Hebrew face
    {"Italian", "BM_LANG_ITALIAN", u"Arial", 8, 0, 16, -1},
    {"Japanese", "BM_LANG_JAPANESE", u"ＭＳ Ｐゴシック", 9, 128, 17, -1},
    {"Korean", "BM_LANG_KOREAN", u"바탕", 9, 129, 18, -1},
    {"Norwegian Bokmal", "BM_LANG_NORWEGIAN_BOKMAL", u"Arial", 8, 0, 20, 1},
    {"Norwegian Nynorsk", "BM_LANG_NORWEGIAN_NYNORSK", u"Arial", 8, 0, 20, 2},
    {"Polish", "BM_LANG_POLISH", u"Arial", 8, 238, 21, -1},
    {"Portugese", "BM_LANG_PORTUGESE", u"Arial", 8, 238, 22, -1},
    {"Russian", "BM_LANG_RUSSIAN", u"Arial", 8, 204, 25, -1},
    {"Spanish", "BM_LANG_SPANISH", u"Arial", 8, 0, 10, -1},
    {nullptr, nullptr, nullptr, 0, 0, 0, -1},
    {"Vietnamese", "BM_LANG_VIETNAMESE", u"Arial", 8, 163, 42, -1},
};

// The enum value is the row index, so the table needs a row at brlUser's position to keep
// Vietnamese in place. That row holds null pointers, hence brlUser is refused here together with
// values out of range, and callers must test for null.
const LanguageRecord* RecordOf(TBrkwLanguage language) {
  if (language < brlChineseSimplified || language > brlVietnamese || language == brlUser) return nullptr;
  return &kLanguages[language];
}

TLanguageFont TableFont(const LanguageRecord& r) { return {QString::fromUtf16(r.face), r.minSize, r.charset}; }

// Not owned. The first translator constructed registers itself, later ones leave it alone, and its
// destructor resets it to null.
TTranslator* gGlobalTranslator = nullptr;

// ISO 639 codes of the user's locale and the Windows primary language ids they stand for.
struct IsoLanguage {
  const char* code;
  int primary;
};
// Codes may share a primary id: "nb", "no" and "nn" all give 20, and UserWindowsLanguageId tells
// them apart by the sub-language it adds.
const IsoLanguage kIsoLanguages[] = {
    {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},  {"en", 9},  {"es", 10},
    {"fr", 12}, {"he", 13}, {"it", 16}, {"ja", 17}, {"ko", 18}, {"nl", 19}, {"nb", 20},
    {"no", 20}, {"nn", 20}, {"pl", 21}, {"pt", 22}, {"ru", 25}, {"vi", 42},
};

// The first variable with a value wins, in the order POSIX gives them; one that is set but empty
// counts as unset.
QString UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty()) return value;
  }
  return {};
}

// Each "%<n>" of `format` (n from 1 to 99) becomes the n-th argument in one pass, so that a "%1" in
// an argument (a path, a name) stays as it is; a marker without an argument stays too.
QString SubstituteArguments(const QString& format, const QStringList& args) {
  QString text;
  text.reserve(format.size());
  for (qsizetype i = 0; i < format.size(); ++i) {
    qsizetype end = i + 1;
    int n = 0;
    // Takes at most two digits, so "%123" is marker 12 followed by a plain "3". With three
    // arguments "%12" is not read as "%1" and "2": n is 12, out of range, and the "%" and its
    // digits are copied as they are.
    while (format.at(i) == u'%' && end < format.size() && end - i <= 2 && format.at(end).isDigit())
      n = n * 10 + format.at(end++).digitValue();
    if (n >= 1 && n <= args.size()) {
      text += args.at(n - 1);
      // The loop's own increment then lands on the first character after the marker, and the
      // inserted argument is not scanned again.
      i = end - 1;
    } else {
      text += format.at(i);
    }
  }
  return text;
}

}  // namespace

// ---- IException ----

IException::IException(const QString& message) : ECustomBrackwellAbnormal(TranslateEnglishText(message)) {}

// The format is translated before the arguments go in, because the lookup compares the entire text
// and would not find one with a path or name already filled in.
IException::IException(const QString& format, const QStringList& args)
    : ECustomBrackwellAbnormal(SubstituteArguments(TranslateEnglishText(format), args)) {}

// ---- TLangFormatStrings ----

void TLangFormatStrings::Changed() {
  // Runs after the list has been changed. When a line is malformed the exception reaches the
  // caller with the new lines still in the list and the parsed elements empty.
  if (language_.AutoParse) language_.ParseStrings();
}

// Holds back parsing while `change` runs, so that several edits cost one parse. The flag must be
// restored before Changed(), which would otherwise skip the parse; if AutoParse was off
// beforehand, nothing is parsed. An exception from `change` restores the flag and passes on
// without parsing.
void TLangFormatStrings::Bulk(const std::function<void()>& change) {
  const bool wasOn = language_.AutoParse;
  language_.AutoParse = false;
  try {
    change();
  } catch (...) {
    language_.AutoParse = wasOn;
    throw;
  }
  language_.AutoParse = wasOn;
  Changed();
}

void TLangFormatStrings::Add(const QString& line) {
  lines_.append(line);
  Changed();
}

// One parse for the whole batch, where adding the lines singly would parse the complete list again
// after each.
void TLangFormatStrings::AddStrings(const QStringList& lines) {
  lines_.append(lines);
  Changed();
}

// An index out of range is clamped instead of ignored as in Move and Delete: with three lines, -1
// inserts at the front and 9 appends.
void TLangFormatStrings::Insert(int index, const QString& line) {
  lines_.insert(std::clamp<qsizetype>(index, 0, lines_.size()), line);
  Changed();
}

void TLangFormatStrings::Move(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= lines_.size() || to >= lines_.size()) return;
  lines_.move(from, to);
  Changed();
}

void TLangFormatStrings::Delete(int index) {
  if (index < 0 || index >= lines_.size()) return;
  lines_.removeAt(index);
  // Parsing again keeps every element's line index true.
  Changed();
}

void TLangFormatStrings::Clear() {
  lines_.clear();
  Changed();
}

void TLangFormatStrings::Assign(const QStringList& lines) {
  Bulk([&] { lines_ = lines; });
}

// Lines are gathered in a local list and replace the old ones in one step after the stream has
// been read to its end.
void TLangFormatStrings::LoadFromStream(QIODevice& stream) {
  Bulk([&] {
    QTextStream in(&stream);
    in.setEncoding(QStringConverter::Utf8);
    QStringList lines;
    while (!in.atEnd()) lines.append(in.readLine());
    lines_ = lines;
  });
}

// ---- TLanguage ----

TLanguage::TLanguage(TTranslator& translator, TBrkwLanguage ident)
    : translator_(translator), ident_(ident), strings_(*this) {
  // brlUser has no record, so a language made for it would keep the default Font.
  if (const LanguageRecord* r = RecordOf(ident)) Font = TableFont(*r);
}

QString TLanguage::DisplayName() const { return LangIdToString(ident_); }

QString TLanguage::BitmapResourceName() const {
  const LanguageRecord* r = RecordOf(ident_);
  return r ? QString::fromLatin1(r->bitmap) : QString();
}

// Spaces are dropped from the display name: "Norwegian Bokmal" gives "brkiNorwegianBokmal.txt".
// Empty without a record.
QString TLanguage::TextFileName() const {
  const LanguageRecord* r = RecordOf(ident_);
  return r ? QStringLiteral("brki%1.txt").arg(QString::fromLatin1(r->displayName).remove(u' ')) : QString();
}

// The Find methods return pointers into these two vectors, so any pointer kept from them is dead
// after this call, and therefore after every parse.
void TLanguage::ClearElements() {
  strings_elements_.clear();
  memos_.clear();
}

// Rebuilds all elements from the lines. "12;Cancel" is a string, "#12" opens a memo and a lone "#"
// closes it. The result is all or nothing: the first bad line clears what was collected and
// throws. The index stored with an element counts from 0 and includes blank and "*" lines.
void TLanguage::ParseStrings() {
  ClearElements();
  // Does not return. The code after a badId or badFormat call relies on that, since it goes on to
  // dereference `id` or use `semicolon` without another test.
  auto fail = [this](const QString& message) {
    ClearElements();
    throw kw::Exception(message);
  };
  auto badFormat = [&](int index, const QString& line) {
    // Both values go in through a single arg call, which substitutes them in one pass, so a "%1"
    // inside the quoted line is shown unchanged.
    fail(QStringLiteral("The %1'th string (%2) does not have the proper format of GLID;Text").arg(QString::number(index), line));
  };
  auto badId = [&](int index, const QString& line) {
    fail(QStringLiteral("The %1'th string (%2) does not have the proper format of GLID;Text or .GLID;")
             .arg(index)
             .arg(line));
  };
  std::optional<TLanguageMemo> memo;
  const QStringList& lines = strings_.Lines();
  for (int index = 0; index < lines.size(); ++index) {
    const QString line = lines[index].trimmed();
    // Tested before the memo branch, so blank lines and "*" lines are left out of memos as well.
    if (line.isEmpty() || line.startsWith(u'*')) continue;
    // Inside a memo everything up to the lone "#" is text, even a line such as "5;Open" or "#7".
    if (memo) {
      if (line == u"#") {
        memos_.push_back(*memo);
        memo.reset();
      } else {
        memo->Lines.append(line);
      }
      continue;
    }
    if (line.startsWith(u'#')) {
      if (line == u"#") fail(QStringLiteral("Found the end of memo marker # at line %1. Was not in a memo however").arg(index));
      // The semicolon is optional and what follows it is ignored: "#12", "#12;" and "#12;Title"
      // all open memo 12.
      const auto id = TryStrToInt(line.mid(1).section(u';', 0, 0));
      if (!id) badId(index, line);
      memo = TLanguageMemo{{*id, this, index}, {}};
      continue;
    }
    const qsizetype semicolon = line.indexOf(u';');
    if (semicolon < 0) badFormat(index, line);
    const QString idText = line.left(semicolon);
    // The text ends at the next semicolon, so "12;Open;menu" yields "Open" and a text cannot
    // contain a semicolon itself.
    const QString text = line.mid(semicolon + 1).section(u';', 0, 0);
    // Trimming serves the emptiness test alone; "12; Open" keeps its inner blank and is stored as
    // " Open".
    if (idText.trimmed().isEmpty() || text.trimmed().isEmpty()) badFormat(index, line);
    const auto id = TryStrToInt(idText);
    if (!id) badId(index, line);
    strings_elements_.push_back(TLanguageString{{*id, this, index}, kw::text::LeftWhole(text, kMaxStringLength)});
  }
  // A memo still open at the end is dropped.
}

// The parser accepts duplicate numbers; the first line in list order wins.
const TLanguageString* TLanguage::FindStringById(int id) const {
  for (const auto& s : strings_elements_)
    if (s.Id == id) return &s;
  return nullptr;
}

const TLanguageMemo* TLanguage::FindMemoById(int id) const {
  for (const auto& m : memos_)
    if (m.Id == id) return &m;
  return nullptr;
}

// Ignores case, so "CANCEL" finds "Cancel". If a text occurs under several numbers, the first one
// decides which translation is used.
const TLanguageString* TLanguage::FindStringByText(const QString& text) const {
  for (const auto& s : strings_elements_)
    if (s.Text.compare(text, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

// Unlike FindStringByText this respects case. It compares with the lines as the parser stored
// them: trimmed, and without blank or "*" lines.
const TLanguageMemo* TLanguage::FindMemoByLines(const QStringList& lines) const {
  const QString joined = lines.join(u'\n');
  for (const auto& m : memos_)
    if (m.Lines.join(u'\n') == joined) return &m;
  return nullptr;
}

// ---- TComponentAccess ----

TComponentAccess::~TComponentAccess() = default;

// A widget without a parent counts as a form too. TranslateComponent uses this to stay out of
// forms nested below the one it translates.
bool TComponentAccess::IsForm(const QObject& object) const {
  return object.isWindowType() || (object.isWidgetType() && object.parent() == nullptr);
}

// The caller runs the returned function when it is done, also after an exception; here there is
// nothing to undo.
std::function<void()> TComponentAccess::Suspend(QObject&) const { return [] {}; }

QByteArray TComponentAccess::CaptionProperty(const QObject&) const { return QByteArrayLiteral("text"); }

std::vector<TTextList> TComponentAccess::TextLists(QObject&) const { return {}; }

bool TComponentAccess::IsWindowedControl(const QObject& object) const { return object.isWidgetType(); }

// Does nothing, so the font procedures have no visible effect until SetComponentAccess has
// installed an access object that applies fonts.
void TComponentAccess::ApplyFont(QObject&, const TLanguageFont&, bool) const {}

// ---- TTranslator ----

TTranslator::TTranslator(QObject* owner) : QObject(owner), access_(std::make_unique<TComponentAccess>()) {
  // brlUser gets no TLanguage of its own; UserLanguage maps it to one of these.
  for (int i = brlChineseSimplified; i <= brlVietnamese; ++i)
    if (i != brlUser) languages_.push_back(std::make_unique<TLanguage>(*this, TBrkwLanguage(i)));
  if (!gGlobalTranslator) gGlobalTranslator = this;
}

TTranslator::~TTranslator() {
  if (gGlobalTranslator == this) gGlobalTranslator = nullptr;
}

void TTranslator::SetComponentAccess(std::unique_ptr<TComponentAccess> access) {
  // Null brings back the default access, so access_ always points to an object and the other
  // methods use it untested.
  access_ = access ? std::move(access) : std::make_unique<TComponentAccess>();
}

TLanguage* TTranslator::FindLanguage(TBrkwLanguage language) const {
  for (const auto& l : languages_)
    if (l->LanguageIdent() == language) return l.get();
  return nullptr;
}

TLanguage* TTranslator::UserLanguage() const {
  // A negative id means no locale variable is set. Then there is no user language and texts stay
  // untranslated, whereas an unlisted locale yields 0 and ends up as English.
  const int id = UserWindowsLanguageId();
  return id < 0 ? nullptr : FindLanguage(WinLangIdToLanguage(id));
}

TLanguage* TTranslator::TargetLanguage() const {
  return TranslateIntoLanguage == brlUser ? UserLanguage() : FindLanguage(TranslateIntoLanguage);
}

// With "12;Cancel" in English and "12;Abbrechen" in German, "cancel" finds number 12 and returns
// "Abbrechen". If the source language, the text, the target or its number is missing, the text
// comes back unchanged.
QString TTranslator::TranslateText(TBrkwLanguage from, const QString& text) const {
  const TLanguage* source = from == brlUser ? UserLanguage() : FindLanguage(from);
  if (!source) return text;
  const TLanguageString* found = source->FindStringByText(text);
  if (!found) return text;
  const TLanguage* target = TargetLanguage();
  if (!target) return text;
  const TLanguageString* translated = target->FindStringById(found->Id);
  return translated ? translated->Text : text;
}

QString TTranslator::TranslateId(int id, const QString& defaultText) const {
  const TLanguage* target = TargetLanguage();
  const TLanguageString* found = target ? target->FindStringById(id) : nullptr;
  return found ? found->Text : defaultText;
}

// Each null carries through to the last line, so a miss at any step returns the lines as given.
// The list is matched as one memo, not line by line.
QStringList TTranslator::TranslateLines(TBrkwLanguage from, const QStringList& lines) const {
  const TLanguage* source = from == brlUser ? UserLanguage() : FindLanguage(from);
  const TLanguageMemo* found = source ? source->FindMemoByLines(lines) : nullptr;
  const TLanguage* target = found ? TargetLanguage() : nullptr;
  const TLanguageMemo* translated = target ? target->FindMemoById(found->Id) : nullptr;
  return translated ? translated->Lines : lines;
}

void TTranslator::TranslateProperties(TBrkwLanguage from, QObject& component) const {
  const QMetaObject* meta = component.metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (property.metaType().id() != QMetaType::QString || !property.isWritable()) continue;
    // The object's name is an identifier that other code may look it up by, so it is not
    // translated even if it equals a known text.
    if (qstricmp(property.name(), "objectName") == 0 || qstricmp(property.name(), "name") == 0) continue;
    const QString value = property.read(&component).toString();
    if (value.trimmed().isEmpty()) continue;
    const QString translated = TranslateText(from, value);
    // Writing only changes keeps properties with side effects (rich text, style sheets) untouched.
    if (translated != value) property.write(&component, translated);
  }
  for (const TTextList& list : access_->TextLists(component)) {
    const QStringList texts = list.Get();
    QStringList translated;
    // AsLines treats the list as one memo that matches as a whole or not at all; otherwise each
    // item is translated on its own.
    if (list.AsLines) {
      translated = TranslateLines(from, texts);
    } else {
      for (const QString& text : texts) translated.append(TranslateText(from, text));
    }
    if (translated != texts) list.Set(translated);
  }
}

// Translates a component and its children and returns the language its texts are now in, to be
// passed as `from` the next time.
TBrkwLanguage TTranslator::TranslateComponent(TBrkwLanguage from, QObject* component) {
  if (!component) return from;
  const std::function<void()> restore = access_->Suspend(*component);
  try {
    // The number decides the way: above 0 the caption is set by number and other properties stay
    // untouched, 0 or no property translates by text, and a negative number exempts the component
    // itself. Its children are visited in each case.
    const QVariant glid = component->property(kGLIDProperty);
    const int id = glid.isValid() ? glid.toInt() : 0;
    if (id > 0) {
      const QByteArray caption = access_->CaptionProperty(*component);
      // The present caption is the default, so a number the target lacks leaves it as it was.
      component->setProperty(caption, TranslateId(id, component->property(caption).toString()));
    }
    if (id == 0) TranslateProperties(from, *component);
    for (QObject* child : component->children())
      if (!access_->IsForm(*child)) TranslateComponent(from, child);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  const TLanguage* target = TargetLanguage();
  // A target without any strings cannot have translated anything, so the component still counts as
  // being in `from`.
  return target && target->Strings().Count() > 0 ? TranslateIntoLanguage : from;
}

TBrkwLanguage TTranslator::TranslateComponentInto(TBrkwLanguage from, TBrkwLanguage into, QObject* component) {
  const TBrkwLanguage previous = std::exchange(TranslateIntoLanguage, into);
  try {
    // Must run before the old target is put back, since TranslateComponent reads
    // TranslateIntoLanguage both for its lookups and for its result.
    const TBrkwLanguage result = TranslateComponent(from, component);
    TranslateIntoLanguage = previous;
    return result;
  } catch (...) {
    TranslateIntoLanguage = previous;
    throw;
  }
}

void TTranslator::ApplyTargetFont(QObject* control, bool noFallback) const {
  if (!control) return;
  const TLanguage* target = TargetLanguage();
  if (!target) return;
  // A language with no strings leaves the texts untranslated, so English's font is used unless
  // noFallback asks for the language's own. English exists from the constructor on, which is why
  // the result is not tested.
  if (target->Strings().Count() == 0 && !noFallback) target = FindLanguage(brlEnglish);
  ApplyLanguageFont(control, *target);
}

void TTranslator::ApplyTargetFontIn(TBrkwLanguage language, QObject* control, bool noFallback) {
  const TBrkwLanguage previous = std::exchange(TranslateIntoLanguage, language);
  ApplyTargetFont(control, noFallback);
  TranslateIntoLanguage = previous;
}

// ---- unit procedures ----

TTranslator* GlobalTranslator() { return gGlobalTranslator; }

// IException's constructors come through here, so exceptions can also be raised before a
// translator exists; they then keep the English message.
QString TranslateEnglishText(const QString& text) {
  return gGlobalTranslator ? gGlobalTranslator->TranslateText(brlEnglish, text) : text;
}

TBrkwLanguage TranslateFormFrom(TBrkwLanguage from, QObject* form) {
  return gGlobalTranslator ? gGlobalTranslator->TranslateComponent(from, form) : from;
}

TBrkwLanguage TranslateFormFromInto(TBrkwLanguage from, TBrkwLanguage into, QObject* form) {
  return gGlobalTranslator ? gGlobalTranslator->TranslateComponentInto(from, into, form) : from;
}

void SetFormFont(QObject* form, bool noFallback) {
  if (gGlobalTranslator) gGlobalTranslator->ApplyTargetFont(form, noFallback);
}

void SetFormFontIn(TBrkwLanguage language, QObject* form, bool noFallback) {
  if (gGlobalTranslator) gGlobalTranslator->ApplyTargetFontIn(language, form, noFallback);
}

QString LangIdToString(TBrkwLanguage language) {
  if (const LanguageRecord* r = RecordOf(language)) return QString::fromLatin1(r->displayName);
  if (language != brlUser) return {};
  const QString locale = UserLocaleName();
  if (locale.isEmpty()) return {};
  // Cuts encoding and modifier: "de_DE.UTF-8@euro" becomes "de_DE". QLocale falls back to the C
  // locale for a name it does not know, so such a name is reported as English by the next line.
  const QLocale user(locale.section(u'.', 0, 0).section(u'@', 0, 0));
  if (user.language() == QLocale::C) return QLocale::languageToString(QLocale::English);
  return QLocale::languageToString(user.language());
}

// brlUser has no record and throws as well; callers have to resolve it to a real language first.
int LangIdToCharset(TBrkwLanguage language) {
  const LanguageRecord* r = RecordOf(language);
  if (!r) throw kw::Exception(QStringLiteral("Unrecognized language"));
  return r->charset;
}

// The low ten bits are the primary language, the six above them the sub-language: 1031 (0x407)
// splits into 7 and 1, German. Chinese and Norwegian are settled first because each has two table
// rows and the loop would stop at the first. An unlisted primary id, 0 included, gives English.
TBrkwLanguage WinLangIdToLanguage(int windowsLanguageId) {
  const int primary = windowsLanguageId & 0x3FF;
  const int sub = (windowsLanguageId >> 10) & 0x3F;
  if (primary == 4) return sub == 1 ? brlChineseTraditional : brlChineseSimplified;
  // A Norwegian sub-language other than Nynorsk counts as Bokmal, the common written form.
  if (primary == 20) return sub == 2 ? brlNorwegianNynorsk : brlNorwegianBokmal;
  for (int i = brlChineseSimplified; i <= brlVietnamese; ++i) {
    const LanguageRecord* r = RecordOf(TBrkwLanguage(i));
    if (r && r->primary == primary) return TBrkwLanguage(i);
  }
  return brlEnglish;
}

int UserWindowsLanguageId() {
  const QString locale = UserLocaleName();
  if (locale.isEmpty()) return -1;
  const QString name = locale.section(u'.', 0, 0).section(u'@', 0, 0);
  const QString code = name.section(u'_', 0, 0).toLower();
  const QString territory = name.section(u'_', 1, 1).toUpper();
  if (code == u"c" || code == u"posix") return 9;
  for (const IsoLanguage& iso : kIsoLanguages) {
    if (code != QLatin1String(iso.code)) continue;
    int sub = 1;
    // Without one of these territories, as in plain "zh", the result is 2, which
    // WinLangIdToLanguage takes as simplified.
    if (iso.primary == 4) sub = territory == u"TW" || territory == u"HK" || territory == u"MO" ? 1 : 2;
    if (iso.primary == 20) sub = code == u"nn" ? 2 : 1;
    // The shift binds tighter than the "or": "zh_TW" gives 4 | (1 << 10) = 1028, which
    // WinLangIdToLanguage turns back into traditional Chinese.
    return iso.primary | sub << 10;
  }
  return 0;  // a language without an entry: neutral, shown in English
}

// Sets the font on the control and, recursively, on its windowed children. With FontOverride the
// language's own Font is used and the flag passed is true; otherwise it is the table's font with
// false. There is no IsForm test here, so child windows are reached too, unlike in
// TranslateComponent.
void ApplyLanguageFont(QObject* control, const TLanguage& language) {
  if (!control) return;
  const TComponentAccess& access = language.Translator().Access();
  if (language.FontOverride) {
    access.ApplyFont(*control, language.Font, true);
  } else if (const LanguageRecord* r = RecordOf(language.LanguageIdent())) {
    access.ApplyFont(*control, TableFont(*r), false);
  }
  if (!access.IsWindowedControl(*control)) return;
  for (QObject* child : control->children())
    if (access.IsWindowedControl(*child)) ApplyLanguageFont(child, language);
}

}  // namespace kw::installer
