#include "shell/MultiLang.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QWidget>

#include "controls/ExtPage.h"
#include "controls/kwStatus.h"
#include "platform/ui/Dialogs.h"

TBaseMultiLang::TBaseMultiLang(QWidget* owner) : QObject(owner), owner_(owner) {}

bool TBaseMultiLang::IsHintKey(const QString& key) { return key.compare(QLatin1String("\".Hint"), Qt::CaseInsensitive) == 0; }

void TBaseMultiLang::SetDefaultLanguage(int language) {
  if (language == defaultLanguage_) return;
  defaultLanguage_ = language;
  SetActiveLanguage(activeLanguage_);
}

void TBaseMultiLang::SetDefaultEnabled(bool enabled) {
  if (enabled == defaultEnabled_) return;
  defaultEnabled_ = enabled;
  SetActiveLanguage(activeLanguage_);
}

void TBaseMultiLang::SetLanguages(int count) {
  using namespace kw::ui;
  if (count == languages_) return;
  if (count < 1) {
    ShowMessage(QStringLiteral("You have to provide at least 1 language."));
    return;
  }
  if (count < languages_) {
    const bool losesActive = activeLanguage_ >= count;
    const QString question =
        losesActive ? QStringLiteral("You are decreasing the number of languages.\rEntries for the removed language will "
                                     "be lost.\rThe currently displayed language will be deleted, too.\r\rDo you really "
                                     "want to continue?")
                    : QStringLiteral("You are decreasing the number of languages.\rEntries for the removed language will "
                                     "be lost.\r\rContinue?");
    if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) return;
    if (losesActive) activeLanguage_ = 0;
  }
  QStringList reshaped;
  for (int row = 0; row + languages_ < words_.size(); row += RowLength()) {
    reshaped.append(words_.mid(row, 1 + std::min(count, languages_)));
    for (int extra = languages_; extra < count; ++extra) reshaped.append(QStringLiteral("?"));
  }
  words_ = reshaped;
  languages_ = count;
}

QString TBaseMultiLang::TextOfRow(int i) const {
  QString text = words_.value(i + activeLanguage_ + 1);
  if (text.isEmpty() && defaultEnabled_) text = words_.value(i + defaultLanguage_ + 1);
  return text;
}

bool TBaseMultiLang::TakeText(int& i, QString& text) const {
  if (i + activeLanguage_ + 1 >= words_.size()) return false;
  text = TextOfRow(i);
  i += RowLength();
  return true;
}

QStringList TBaseMultiLang::TakeList(int& i, int count, bool* taken) const {
  QStringList texts;
  if (count <= 0) return texts;
  QString text;
  if (TakeText(i, text)) {
    texts.append(text);
    if (taken) *taken = true;
  }
  while (!texts.isEmpty() && texts.size() < count && IsContinuationRow(i) && TakeText(i, text)) texts.append(text);
  while (texts.size() < count) texts.append(QString());
  return texts;
}

namespace {

// Every named object below `parent` by name, each name to the object findChild would return: the
// parent's own children first, then each child's descendants in turn. One walk instead of one per word.
void CollectNamed(const QObject& parent, QHash<QString, QObject*>& named) {
  const QObjectList& children = parent.children();
  for (QObject* child : children)
    if (!child->objectName().isEmpty() && !named.contains(child->objectName())) named.insert(child->objectName(), child);
  for (const QObject* child : children) CollectNamed(*child, named);
}

}  // namespace

void TBaseMultiLang::SetActiveLanguage(int language) {
  if (language < 0 || language >= languages_) {
    kw::ui::MessageDlg(QStringLiteral("Value must not be higher than\rnumber of available languages."),
                       kw::ui::TMsgDlgType::mtInformation, kw::ui::mbCancel);
    return;
  }
  bool allow = true;
  if (BeforeLanguageChange) BeforeLanguageChange(this, language, allow);
  if (!allow) return;
  activeLanguage_ = language;
  QHash<QString, QObject*> named;
  CollectNamed(*owner_, named);
  ApplyTexts(named, true);
  if (AfterLanguageChanged) AfterLanguageChanged(this, language);
}

void TBaseMultiLang::ApplyActiveLanguageTo(const QList<QObject*>& parts) {
  QHash<QString, QObject*> named;
  for (QObject* part : parts) {
    if (!part->objectName().isEmpty() && !named.contains(part->objectName())) named.insert(part->objectName(), part);
    CollectNamed(*part, named);
  }
  ApplyTexts(named, false);
}

void TBaseMultiLang::ApplyTexts(const QHash<QString, QObject*>& named, bool caption) {
  int i = 0;
  while (i < words_.size()) {
    const QString& key = words_[i];
    if (key == QLatin1String("%Form%")) {
      if (caption) owner_->setWindowTitle(TextOfRow(i));
      i += RowLength();
      continue;
    }
    QObject* component = key.isEmpty() || key == ContinuationKey() || IsHintKey(key)
                             ? nullptr
                             : named.value(key);
    if (!component) {
      i += RowLength();
      continue;
    }
    try {
      ApplyToComponent(component, i);
    } catch (const std::exception&) {
      break;  // the texts applied so far stay
    }
  }
}

// ---- TMultiLang ----

namespace {

template <typename T>
T* As(QObject* o) {
  return qobject_cast<T*>(o);
}

}  // namespace

void TMultiLang::ApplyToComponent(QObject* component, int& i) {
  const int start = i;
  bool taken = false;
  QString text;
  const auto takeOne = [&](const std::function<void(const QString&)>& apply) {
    if (TakeText(i, text)) {
      taken = true;
      apply(text);
    }
  };

  if (auto* list = As<QListWidget>(component)) {
    const QStringList texts = TakeList(i, list->count(), &taken);
    for (int n = 0; n < texts.size(); ++n) list->item(n)->setText(texts[n]);
  } else if (auto* combo = As<QComboBox>(component)) {
    const int selected = combo->currentIndex();
    const QStringList texts = TakeList(i, combo->count(), &taken);
    for (int n = 0; n < texts.size(); ++n) combo->setItemText(n, texts[n]);
    combo->setCurrentIndex(selected);
  } else if (auto* tabs = As<TExtTabControl>(component)) {
    tabs->SetTabs(TakeList(i, tabs->Tabs().size(), &taken));
  } else if (auto* pages = As<TExtPageControl>(component)) {
    const QStringList texts = TakeList(i, pages->PageCount(), &taken);
    for (int n = 0; n < texts.size(); ++n) pages->Pages(n)->SetCaption(texts[n]);
  } else if (auto* tree = As<QTreeWidget>(component)) {
    const bool sorting = tree->isSortingEnabled();
    tree->setSortingEnabled(false);
    for (int n = 0; n < tree->topLevelItemCount(); ++n) {
      if (n > 0 && !IsContinuationRow(i)) break;
      takeOne([&](const QString& t) { tree->topLevelItem(n)->setText(0, t); });
    }
    tree->setSortingEnabled(sorting);
  } else if (auto* status = As<TkwStatusBar>(component)) {
    takeOne([&](const QString& t) { status->SetSimpleText(t); });
    for (int n = 0; n < status->PanelCount() && IsContinuationRow(i); ++n)
      takeOne([&](const QString& t) { status->Panels(n)->setText(t); });
  } else if (auto* view = As<QAbstractItemView>(component)) {
    // A data grid: the column titles, as many as the grid has columns.
    if (QAbstractItemModel* model = view->model()) {
      for (int column = 0; column < model->columnCount(); ++column) {
        if (column > 0 && !IsContinuationRow(i)) break;
        takeOne([&](const QString& t) { model->setHeaderData(column, Qt::Horizontal, t); });
      }
    }
  } else if (auto* sheet = As<TTabSheet>(component)) {
    takeOne([&](const QString& t) { sheet->SetCaption(t); });
  } else if (auto* action = As<QAction>(component)) {
    takeOne([&](const QString& t) { action->setText(t); });
  } else if (auto* button = As<QAbstractButton>(component)) {
    takeOne([&](const QString& t) { button->setText(t); });
  } else if (auto* label = As<QLabel>(component)) {
    takeOne([&](const QString& t) { label->setText(t); });
  } else if (auto* group = As<QGroupBox>(component)) {
    takeOne([&](const QString& t) { group->setTitle(t); });
  } else if (auto* edit = As<QLineEdit>(component)) {
    takeOne([&](const QString& t) { edit->setText(t); });
  } else if (auto* window = As<QWidget>(component); window && window->isWindow()) {
    takeOne([&](const QString& t) { window->setWindowTitle(t); });
  }

  auto* widget = As<QWidget>(component);
  auto* action = As<QAction>(component);
  if (!widget && !action) {
    if (!taken) i = start + RowLength();
    return;
  }
  if (!taken) {
    i = start + RowLength();
    return;
  }
  if (IsHintRow(i)) {
    const int hintRow = i;
    QString hint;
    if (TakeText(i, hint) && !hint.isEmpty()) {
      if (widget) widget->setToolTip(hint);
      if (action) action->setToolTip(hint);
    } else {
      i = hintRow + RowLength();
    }
  }
}
