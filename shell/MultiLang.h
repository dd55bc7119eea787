#pragma once
// Texts of a window in several languages. The translation list `Words` is flat: rows of N + 1
// strings, a key then one text per language. A key names a child of the owning window ("%Form%" is
// the window itself); the continuation key (one double quote) gives the next text of the component
// above, and the hint key ('".Hint') its hint. Making a language active walks the list and puts each
// text into its component by the component's kind.

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>

class QWidget;

class TBaseMultiLang : public QObject {
  Q_OBJECT
 public:
  // `owner` is the window whose children the keys name.
  explicit TBaseMultiLang(QWidget* owner);

  std::function<void(TBaseMultiLang* sender, int newLanguage, bool& allow)> BeforeLanguageChange;
  std::function<void(TBaseMultiLang* sender, int activeLanguage)> AfterLanguageChanged;

  int DefaultLanguage() const { return defaultLanguage_; }
  void SetDefaultLanguage(int language);
  bool DefaultEnabled() const { return defaultEnabled_; }
  void SetDefaultEnabled(bool enabled);
  int Languages() const { return languages_; }
  // Changes N and reshapes the list: new languages get "?" texts; removing languages asks first
  // (the questions of the translation editor) and removes the last texts of every row.
  void SetLanguages(int count);
  int ActiveLanguage() const { return activeLanguage_; }
  // Applies language `language` to the owning window. An index not below N shows
  // "Value must not be higher than\rnumber of available languages." and changes nothing.
  void SetActiveLanguage(int language);
  // Applies the active language to the named objects below `parts`, added to the window since; the
  // caption and the change callbacks are left alone.
  void ApplyActiveLanguageTo(const QList<QObject*>& parts);
  const QStringList& Words() const { return words_; }
  void SetWords(const QStringList& words) { words_ = words; }

  // Applies the rows of `component` starting at row index `i` and moves `i` past them.
  virtual void ApplyToComponent(QObject* component, int& i) = 0;

  // A row of texts gathered from a window: its key and its text in the language shown.
  struct TTextRow {
    QString key, text;
    bool operator==(const TTextRow&) const = default;
  };
  // Appends the rows `component` would take, with the texts it shows: the first keyed with its name,
  // the rest with the continuation key, then its hint under the hint key when it has one.
  virtual void CollectFromComponent(QObject* component, QList<TTextRow>& rows) const = 0;
  // The window's caption ("%Form%") and the rows of each named component, the texts as shown.
  QList<TTextRow> CollectForm() const;

  static QString ContinuationKey() { return QStringLiteral("\""); }
  static bool IsHintKey(const QString& key);

 protected:
  QWidget* Owner() const { return owner_; }
  bool IsContinuationRow(int i) const { return i < words_.size() && words_[i] == ContinuationKey(); }
  bool IsHintRow(int i) const { return i < words_.size() && IsHintKey(words_[i]); }
  // One text from row `i` for the active language, with the fallback; advances `i` by one row.
  // Returns false (and leaves `i`) when the row has no text for the language.
  bool TakeText(int& i, QString& text) const;
  // Texts for `count` items: the first from row `i`, the rest from continuation rows that follow;
  // items without a row get empty texts. Empty when `count` is 0.
  QStringList TakeList(int& i, int count, bool* taken) const;
  int RowLength() const { return languages_ + 1; }

 private:
  QString TextOfRow(int i) const;
  // Applies the active language to `named`, and to the window's caption when `caption`.
  void ApplyTexts(const QHash<QString, QObject*>& named, bool caption);
  QWidget* owner_;
  int defaultLanguage_ = 0;
  bool defaultEnabled_ = false;
  int languages_ = 2;
  int activeLanguage_ = 0;
  QStringList words_;
};

// Knows how each kind of Qt component takes its texts.
class TMultiLang : public TBaseMultiLang {
  Q_OBJECT
 public:
  using TBaseMultiLang::TBaseMultiLang;
  void ApplyToComponent(QObject* component, int& i) override;
  void CollectFromComponent(QObject* component, QList<TTextRow>& rows) const override;
};
