/*
 * Keeps a window's translations as one flat list of rows, each a key followed by its text in each
 * language, and writes the texts of the active language into the window's objects. A language
 * change collects the window's named objects into a hash, then ApplyTexts walks the rows from top
 * to bottom and hands a known object to ApplyToComponent, together with the running position in
 * the list. That position is shared state: TakeText and TakeList move it as they read, so rows
 * that continue a component or hold its hint must directly follow the component's own row.
 * KindTexts describes how each sort of component gives and takes its texts, and serves both
 * directions: applying rows, and collecting rows from a window with CollectForm. The number of
 * languages sets the row length, so it has to agree with the word list before a language is
 * applied.
 */
#include "shell/MultiLang.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>
#include <functional>
#include <optional>

#include "controls/ExtPage.h"
#include "controls/HeaderControl.h"
#include "controls/adblist.h"
#include "controls/kwStatus.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/report/QrCtrls.h"
#include "platform/report/QuickRep.h"
#include "platform/ui/Dialogs.h"

// The owner is both the QObject parent, which ends this object's life with the window, and the
// root of the search for components. It must not be null, since applying and collecting
// dereference it.
TBaseMultiLang::TBaseMultiLang(QWidget* owner) : QObject(owner), owner_(owner) {}

// The whole key is compared, whatever its case: a hint row carries no component name and belongs
// to the component whose text rows stand just before it.
bool TBaseMultiLang::IsHintKey(const QString& key) { return key.compare(QLatin1String("\".Hint"), Qt::CaseInsensitive) == 0; }

void TBaseMultiLang::SetDefaultLanguage(int language) {
  if (language == defaultLanguage_) return;
  defaultLanguage_ = language;
  // Texts that fell back to the old default language are on the screen now, so the active language
  // is applied again. This goes through the whole of SetActiveLanguage, its two hooks included.
  SetActiveLanguage(activeLanguage_);
}

void TBaseMultiLang::SetDefaultEnabled(bool enabled) {
  if (enabled == defaultEnabled_) return;
  defaultEnabled_ = enabled;
  SetActiveLanguage(activeLanguage_);
}

// The main window calls this before it sets its words, so there are no rows to reshape then. With
// words already stored, each row is rebuilt for the new count; a refusal or an answer other than
// Yes leaves everything as it was.
void TBaseMultiLang::SetLanguages(int count) {
  using namespace kw::ui;
  if (count == languages_) return;
  if (count < 1) {
    ShowMessage(QStringLiteral("You have to provide at least 1 language."));
    return;
  }
  if (count < languages_) {
    // Languages count from 0: going from 7 to 5 removes 5 and 6, so an active language of 5 is
    // lost while 4 stays.
    const bool losesActive = activeLanguage_ >= count;
    const QString question =
        losesActive ? QStringLiteral("You are decreasing the number of languages.\rEntries for the removed language will "
                                     "be lost.\rThe currently displayed language will be deleted, too.\r\rDo you really "
                                     "want to continue?")
                    : QStringLiteral("You are decreasing the number of languages.\rEntries for the removed language will "
                                     "be lost.\r\rContinue?");
    if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) return;
    // Only the index moves to the first language here; no text is written to the window until a
    // language is applied.
    if (losesActive) activeLanguage_ = 0;
  }
  QStringList reshaped;
  // Only rows with a text for each old language are kept. With 2 languages and 7 entries, the rows
  // at 0 and 3 are copied, and the lone entry at 6 is dropped because 6 + 2 is not below 7.
  for (int row = 0; row + languages_ < words_.size(); row += RowLength()) {
    reshaped.append(words_.mid(row, 1 + std::min(count, languages_)));
    // Going from 2 languages to 3 turns a key with two texts into the same key and texts followed
    // by "?". That mark is not empty, so TextOfRow shows it instead of falling back to the default
    // language.
    for (int extra = languages_; extra < count; ++extra) reshaped.append(QStringLiteral("?"));
  }
  words_ = reshaped;
  // Set only after the loop, whose bounds and copies still need the old count to read the old
  // rows.
  languages_ = count;
}

// The text for language n stands n + 1 entries after the key. With active language 0 and default
// 1, an empty entry at i + 1 gives the text at i + 2. QStringList::value returns an empty string
// for an index past the end, so a short last row does no harm here.
QString TBaseMultiLang::TextOfRow(int i) const {
  QString text = words_.value(i + activeLanguage_ + 1);
  if (text.isEmpty() && defaultEnabled_) text = words_.value(i + defaultLanguage_ + 1);
  return text;
}

// Reads the text of row i and moves i to the next row. When the list ends before the active
// language's text, it returns false and leaves i where it was, so the caller has to step on by
// itself.
bool TBaseMultiLang::TakeText(int& i, QString& text) const {
  if (i + activeLanguage_ + 1 >= words_.size()) return false;
  text = TextOfRow(i);
  i += RowLength();
  return true;
}

// Returns exactly `count` texts, or none when count is zero or less. The first comes from the
// component's own row and the others from the continuation rows after it; the rest are empty. For
// 4 items and a row with one continuation row, the result is two texts and two empty strings, and
// i stands two rows further. `taken` is set only when the first row could be read.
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

// The items of a radio group: its radio buttons, in the order it holds them.
QList<QRadioButton*> RadioItems(const QGroupBox& group) {
  return group.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
}

// A group box that holds radio buttons and nothing else stands for a radio group.
bool IsRadioGroup(const QGroupBox& group) {
  const QList<QWidget*> widgets = group.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // A box with three radio buttons and a label has four child widgets against three items, so it
  // counts as an ordinary box. An empty box does too.
  return !widgets.isEmpty() && RadioItems(group).size() == widgets.size();
}

// Components that hold others of the window: tab pages, notebooks, group boxes (not radio groups,
// whose buttons are their items), reports, windows (not file dialogs, whose parts are Qt's).
bool IsContainer(const QObject& object) {
  if (auto* group = qobject_cast<const QGroupBox*>(&object)) return !IsRadioGroup(*group);
  if (qobject_cast<const QFileDialog*>(&object)) return false;
  return qobject_cast<const TExtTabsBase*>(&object) || qobject_cast<const TTabSheet*>(&object) ||
         qobject_cast<const QStackedWidget*>(&object) || qobject_cast<const kw::report::TQuickRep*>(&object) ||
         (object.isWidgetType() && static_cast<const QWidget&>(object).isWindow());
}

}  // namespace

// Valid languages run from 0 to languages_ - 1, and a refused index changes nothing. A call with
// the language already active is not cut short, because the setters of the default language rely
// on it to write the texts again.
void TBaseMultiLang::SetActiveLanguage(int language) {
  if (language < 0 || language >= languages_) {
    kw::ui::MessageDlg(QStringLiteral("Value must not be higher than\rnumber of available languages."),
                       kw::ui::TMsgDlgType::mtInformation, kw::ui::mbCancel);
    return;
  }
  bool allow = true;
  if (BeforeLanguageChange) BeforeLanguageChange(this, language, allow);
  // The hook can veto the change by clearing `allow`; nothing has been altered up to here.
  if (!allow) return;
  // Must precede ApplyTexts, since TextOfRow reads the active language from this field.
  activeLanguage_ = language;
  QHash<QString, QObject*> named;
  // Collected anew at each change, so controls created since the last one are found too.
  CollectNamed(*owner_, named);
  ApplyTexts(named, true);
  if (AfterLanguageChanged) AfterLanguageChanged(this, language);
}

// The reverse of applying: yields rows of a key and the text shown now, the window's title first,
// in the order and with the keys that ApplyTexts reads.
QList<TBaseMultiLang::TTextRow> TBaseMultiLang::CollectForm() const {
  QList<TTextRow> rows{{QStringLiteral("%Form%"), owner_->windowTitle()}};
  // Each name once, as the walk that applies finds it; the parts of a component are its own.
  QHash<QString, QObject*> named;
  CollectNamed(*owner_, named);
  const std::function<void(const QObject&)> walk = [&](const QObject& parent) {
    for (QObject* child : parent.children()) {
      if (qobject_cast<QTabBar*>(child)) continue;  // its scroll buttons are Qt's, the tabs the control's
      // The row count before the component is asked shows afterwards whether it gave any rows of
      // its own.
      const qsizetype before = rows.size();
      if (!child->objectName().isEmpty() && named.value(child->objectName()) == child) CollectFromComponent(child, rows);
      // A component that gave rows has spoken for its parts, so the walk stays out of it: a radio
      // group's buttons are already its continuation rows. Containers are entered in either case,
      // since a tab sheet has a caption and also holds separate components.
      if (rows.size() == before || IsContainer(*child)) walk(*child);
    }
  };
  walk(*owner_);
  return rows;
}

// For parts built after the language was set, such as the main window's later tabs and its
// settings window. Only these parts and what lies below them are written; the owner's title stays
// and the language hooks are not called. When two parts hold the same name, the earlier part in
// the list wins.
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
    // Continuation and hint rows have no meaning without the component before them. When that
    // component is not among the named objects, its own row and the rows that follow it are passed
    // over one by one.
    QObject* component = key.isEmpty() || key == ContinuationKey() || IsHintKey(key)
                             ? nullptr
                             : named.value(key);
    if (!component) {
      i += RowLength();
      continue;
    }
    try {
      // Moves i past the rows it used, by at least one row, which is what ends this loop. Surplus
      // continuation rows come back here and are skipped.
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

// How one kind of component gives and takes its texts: one text, a list (the first from the
// component's row, the rest from continuation rows, empty texts for items left without a row), or
// texts while continuation rows follow (`set` then gets only those taken).
struct TKindTexts {
  // For a component with 4 texts and a row followed by one continuation row: One takes the first
  // text only, List sets all 4 with the last two empty, and WhileContinued sets two and hands over
  // no more.
  enum TRule { One, List, WhileContinued };
  TRule rule = One;
  // The most texts that may be taken, counted when the description is made. The functions hold
  // plain pointers to the component and its items, so a description is to be used at once and not
  // kept.
  int count = 1;
  std::function<QStringList()> get;
  std::function<void(const QStringList&)> set;
};

TKindTexts OneText(std::function<QString()> get, std::function<void(const QString&)> set) {
  return {TKindTexts::One, 1, [get] { return QStringList{get()}; },
          [set](const QStringList& texts) { set(texts.value(0)); }};
}

QList<QTreeWidgetItem*> NodesOf(QTreeWidget& tree) {
  QList<QTreeWidgetItem*> nodes;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) nodes << *it;
  return nodes;
}

// Any other component: its Caption, then its Text, of those it publishes.
std::optional<TKindTexts> PublishedTexts(QObject* component) {
  QList<QByteArray> names;
  for (const char* name : {"Caption", "Text"})
    if (component->metaObject()->indexOfProperty(name) >= 0) names << name;
  // No description means no texts: applying steps over the component's row, and collecting gives
  // none for it.
  if (names.isEmpty()) return std::nullopt;
  return TKindTexts{TKindTexts::List, static_cast<int>(names.size()),
                    [component, names] {
                      QStringList texts;
                      for (const QByteArray& name : names) texts << component->property(name).toString();
                      return texts;
                    },
                    [component, names](const QStringList& texts) {
                      // Being a List, this gets as many texts as there are names. A component with
                      // both properties but a single row therefore has its Text emptied.
                      for (int n = 0; n < texts.size(); ++n) component->setProperty(names[n], texts[n]);
                    }};
}

// The kinds in the order they are told apart: a more special kind before the kind it is made from.
std::optional<TKindTexts> KindTexts(QObject* component) {
  using R = TKindTexts;
  // QListWidget and QTreeWidget are item views themselves, so both have to be tested before the
  // general item view below, which would treat them as grids with column titles.
  if (auto* list = As<QListWidget>(component)) {
    return R{R::List, list->count(),
             [list] {
               QStringList texts;
               for (int n = 0; n < list->count(); ++n) texts << list->item(n)->text();
               return texts;
             },
             [list](const QStringList& texts) {
               for (int n = 0; n < texts.size(); ++n) list->item(n)->setText(texts[n]);
             }};
  }
  if (auto* report = As<kw::report::TQuickRep>(component)) {
    // Its title, then its description lines.
    return R{R::List, 1 + static_cast<int>(report->Description().size()),
             [report] { return QStringList{report->Title()} + report->Description(); },
             [report](const QStringList& texts) {
               report->SetTitle(texts.value(0));
               // The count came from the present description, so the number of lines stays the
               // same; a line without a row becomes empty.
               report->SetDescription(texts.mid(1));
             }};
  }
  if (auto* label = As<kw::report::TQRValueLabel>(component)) {
    // What gets translated is the display mask, so a row for this label must hold a mask in each
    // language.
    return OneText([label] { return label->DisplayMask(); },
                   [label](const QString& t) { label->SetDisplayMask(t); });
  }
  if (auto* lines = As<kw::report::TQRCustomLines>(component)) {
    return R{R::List, static_cast<int>(lines->Lines().size()), [lines] { return lines->Lines(); },
             [lines](const QStringList& texts) { lines->SetLines(texts); }};
  }
  if (auto* composite = As<kw::report::TQRCompositeReport>(component)) {
    return OneText([composite] { return composite->Title(); },
                   [composite](const QString& t) { composite->SetTitle(t); });
  }
  // Has to come before the plain group box further down, which would take the title alone and
  // leave the items untranslated.
  if (auto* group = As<QGroupBox>(component); group && IsRadioGroup(*group)) {
    // Its caption, then its items.
    const QList<QRadioButton*> items = RadioItems(*group);
    return R{R::List, 1 + static_cast<int>(items.size()),
             [group, items] {
               QStringList texts{group->title()};
               for (QRadioButton* item : items) texts << item->text();
               return texts;
             },
             [group, items](const QStringList& texts) {
               group->setTitle(texts.value(0));
               for (int n = 1; n < texts.size(); ++n) items[n - 1]->setText(texts[n]);
             }};
  }
  if (auto* header = As<THeaderControl>(component)) {
    return R{R::WhileContinued, header->SectionCount(),
             [header] {
               QStringList texts;
               for (int n = 0; n < header->SectionCount(); ++n) texts << header->SectionText(n);
               return texts;
             },
             [header](const QStringList& texts) {
               // Only sections that had a row are set. With 4 sections and three rows, the fourth
               // keeps the caption it had.
               for (int n = 0; n < texts.size(); ++n) header->SetSectionText(n, texts[n]);
             }};
  }
  if (auto* tree = As<QTreeWidget>(component)) {
    // Its nodes by position: every node, each followed by those below it.
    const QList<QTreeWidgetItem*> nodes = NodesOf(*tree);
    return R{R::WhileContinued, static_cast<int>(nodes.size()),
             [nodes] {
               QStringList texts;
               for (const QTreeWidgetItem* node : nodes) texts << node->text(0);
               return texts;
             },
             [tree, nodes](const QStringList& texts) {
               const bool sorting = tree->isSortingEnabled();
               // A sorted tree may sort itself again whenever a text changes. Sorting is off while
               // the nodes are filled, and switching it back on sorts the tree once.
               tree->setSortingEnabled(false);
               for (int n = 0; n < texts.size(); ++n) nodes[n]->setText(0, texts[n]);
               tree->setSortingEnabled(sorting);
             }};
  }
  // A view without a model has no columns to name, so it goes on to the tests below.
  if (auto* view = As<QAbstractItemView>(component); view && view->model()) {
    // A data grid: the column titles, as many as the grid has columns.
    QAbstractItemModel* model = view->model();
    return R{R::WhileContinued, model->columnCount(),
             [model] {
               QStringList texts;
               for (int n = 0; n < model->columnCount(); ++n) texts << model->headerData(n, Qt::Horizontal).toString();
               return texts;
             },
             [model](const QStringList& texts) {
               for (int n = 0; n < texts.size(); ++n) model->setHeaderData(n, Qt::Horizontal, texts[n]);
             }};
  }
  if (auto* combo = As<QComboBox>(component)) {
    return R{R::List, combo->count(),
             [combo] {
               QStringList texts;
               for (int n = 0; n < combo->count(); ++n) texts << combo->itemText(n);
               return texts;
             },
             [combo](const QStringList& texts) {
               const int selected = combo->currentIndex();
               for (int n = 0; n < texts.size(); ++n) combo->setItemText(n, texts[n]);
               // The choice is kept by its index, which stays valid whatever the language; the
               // item's text would not.
               combo->setCurrentIndex(selected);
             }};
  }
  if (auto* navigator = dynamic_cast<kw::dbctrls::TDBNavigator*>(component)) {
    // The buttons' hints, all of them anew: a button without a row gets none.
    return R{R::WhileContinued, kw::dbctrls::kNavigateButtons,
             [navigator] {
               QStringList texts;
               for (int n = 0; n < kw::dbctrls::kNavigateButtons; ++n)
                 texts << navigator->Button(kw::dbctrls::TNavigateBtn(n))->toolTip();
               return texts;
             },
             [navigator](const QStringList& texts) {
               // Runs over the buttons rather than the texts: past the end value(n) is empty,
               // which clears an old hint.
               for (int n = 0; n < kw::dbctrls::kNavigateButtons; ++n)
                 navigator->Button(kw::dbctrls::TNavigateBtn(n))->setToolTip(texts.value(n));
             }};
  }
  const auto lines = [](std::function<QString()> get, std::function<void(const QString&)> set) {
    // The present text decides how many rows are used. "a\nb" makes 2, and an empty text still
    // makes 1, because split returns one empty string. Setting joins the same number of lines
    // again, so the count holds for the next language change.
    const int count = static_cast<int>(get().split(QLatin1Char('\n')).size());
    return R{R::List, count, [get] { return get().split(QLatin1Char('\n')); },
             [set](const QStringList& texts) { set(texts.join(QLatin1Char('\n'))); }};
  };
  if (auto* memo = As<QPlainTextEdit>(component))
    return lines([memo] { return memo->toPlainText(); }, [memo](const QString& t) { memo->setPlainText(t); });
  if (auto* memo = As<QTextEdit>(component))
    return lines([memo] { return memo->toPlainText(); }, [memo](const QString& t) { memo->setPlainText(t); });
  if (auto* tabs = As<TExtTabControl>(component)) {
    return R{R::List, static_cast<int>(tabs->Tabs().size()), [tabs] { return tabs->Tabs(); },
             [tabs](const QStringList& texts) { tabs->SetTabs(texts); }};
  }
  if (auto* notebook = As<QStackedWidget>(component)) {
    // A notebook: the titles of its pages.
    return R{R::List, notebook->count(),
             [notebook] {
               QStringList texts;
               // QStackedWidget shows no titles itself, so each page's window title serves as the
               // place to keep them.
               for (int n = 0; n < notebook->count(); ++n) texts << notebook->widget(n)->windowTitle();
               return texts;
             },
             [notebook](const QStringList& texts) {
               for (int n = 0; n < texts.size(); ++n) notebook->widget(n)->setWindowTitle(texts[n]);
             }};
  }
  if (auto* pages = As<TExtPageControl>(component)) {
    return R{R::List, pages->PageCount(),
             [pages] {
               QStringList texts;
               for (int n = 0; n < pages->PageCount(); ++n) texts << pages->Pages(n)->Caption();
               return texts;
             },
             [pages](const QStringList& texts) {
               for (int n = 0; n < texts.size(); ++n) pages->Pages(n)->SetCaption(texts[n]);
             }};
  }
  if (auto* listView = dynamic_cast<kw::controls::TCustomDBListView*>(component)) {
    // Its items are records; its column captions are its texts.
    kw::controls::TDBListColumns& columns = listView->DBColumns();
    return R{R::List, columns.Count(),
             [&columns] {
               QStringList texts;
               for (int n = 0; n < columns.Count(); ++n) texts << columns[n].Caption();
               return texts;
             },
             [&columns](const QStringList& texts) {
               for (int n = 0; n < texts.size(); ++n) columns[n].SetCaption(texts[n]);
             }};
  }
  if (auto* status = As<TkwStatusBar>(component)) {
    // The simple text, then one panel per continuation row.
    return R{R::WhileContinued, 1 + status->PanelCount(),
             [status] {
               QStringList texts{status->SimpleText()};
               for (int n = 0; n < status->PanelCount(); ++n) texts << status->Panels(n)->text();
               return texts;
             },
             [status](const QStringList& texts) {
               // Panel n takes text n + 1, as the simple text uses the first row. Panels beyond
               // the continuation rows keep their text.
               status->SetSimpleText(texts.value(0));
               for (int n = 1; n < texts.size(); ++n) status->Panels(n - 1)->setText(texts[n]);
             }};
  }
  if (auto* dialog = As<QFileDialog>(component)) {
    // Its filter (Qt's "Name (*.x);;Other (*.y)"), then its title from a continuation row.
    return R{R::WhileContinued, 2,
             [dialog] { return QStringList{dialog->nameFilters().join(QLatin1String(";;")), dialog->windowTitle()}; },
             [dialog](const QStringList& texts) {
               // "Text (*.txt);;All (*)" becomes two filters. The patterns are part of the
               // translated text, so each language's entry must repeat them.
               dialog->setNameFilters(texts.value(0).split(QLatin1String(";;")));
               if (texts.size() > 1) dialog->setWindowTitle(texts[1]);
             }};
  }
  if (auto* sheet = As<TTabSheet>(component))
    return OneText([sheet] { return sheet->Caption(); }, [sheet](const QString& t) { sheet->SetCaption(t); });
  if (auto* action = As<QAction>(component))
    return OneText([action] { return action->text(); }, [action](const QString& t) { action->setText(t); });
  if (auto* button = As<QAbstractButton>(component))
    return OneText([button] { return button->text(); }, [button](const QString& t) { button->setText(t); });
  if (auto* label = As<QLabel>(component))
    return OneText([label] { return label->text(); }, [label](const QString& t) { label->setText(t); });
  if (auto* group = As<QGroupBox>(component))
    return OneText([group] { return group->title(); }, [group](const QString& t) { group->setTitle(t); });
  if (auto* edit = As<QLineEdit>(component))
    return OneText([edit] { return edit->text(); }, [edit](const QString& t) { edit->setText(t); });
  // Comes after the file dialog, which is a window too and would otherwise have only its title
  // translated.
  if (auto* window = As<QWidget>(component); window && window->isWindow())
    return OneText([window] { return window->windowTitle(); }, [window](const QString& t) { window->setWindowTitle(t); });
  return PublishedTexts(component);
}

QString HintOf(QObject* component) {
  if (auto* widget = As<QWidget>(component)) return widget->toolTip();
  // QAction gives a tooltip made from its text when none was set, so an action with a text yields
  // a hint row as well.
  if (auto* action = As<QAction>(component)) return action->toolTip();
  return {};
}

}  // namespace

// Takes the component's texts by the rule of its kind, then the hint row if one follows directly.
// On return i stands on the first row not used, and it has moved on even when nothing could be
// taken.
void TMultiLang::ApplyToComponent(QObject* component, int& i) {
  const int start = i;
  bool taken = false;
  if (const std::optional<TKindTexts> kind = KindTexts(component)) {
    QStringList texts;
    QString text;
    switch (kind->rule) {
      case TKindTexts::One:
        // One entry at most goes in, and an empty translation counts as taken: the component's
        // text is then cleared.
        if (TakeText(i, text)) texts << text;
        taken = !texts.isEmpty();
        break;
      case TKindTexts::List:
        texts = TakeList(i, kind->count, &taken);
        break;
      case TKindTexts::WhileContinued:
        // The first row bears the component's name and needs no further test; each later one must
        // be a continuation row. A header of 3 sections with one continuation row ends with two
        // texts, and i stands two rows further.
        for (int n = 0; n < kind->count && (n == 0 || IsContinuationRow(i)) && TakeText(i, text); ++n) texts << text;
        taken = !texts.isEmpty();
        break;
    }
    if (taken) kind->set(texts);
  }

  auto* widget = As<QWidget>(component);
  auto* action = As<QAction>(component);
  if (!widget && !action) {
    // TakeText leaves i alone when it fails. Without this step ApplyTexts would meet the same row
    // again without end.
    if (!taken) i = start + RowLength();
    return;
  }
  // A hint is looked for only after a text was taken. Otherwise just the component's own row is
  // passed, and ApplyTexts skips a hint row after it.
  if (!taken) {
    i = start + RowLength();
    return;
  }
  // i now stands behind the last text row used. With seven languages a label's row fills entries 0
  // to 7, so its hint row has to begin at 8.
  if (IsHintRow(i)) {
    const int hintRow = i;
    QString hint;
    if (TakeText(i, hint) && !hint.isEmpty()) {
      if (widget) widget->setToolTip(hint);
      if (action) action->setToolTip(hint);
    } else {
      // An empty hint leaves the present tooltip in place. The position is set from the hint row's
      // start, so it comes out the same whether or not TakeText had already moved it.
      i = hintRow + RowLength();
    }
  }
}

void TMultiLang::CollectFromComponent(QObject* component, QList<TTextRow>& rows) const {
  const std::optional<TKindTexts> kind = KindTexts(component);
  if (!kind) return;
  const QStringList texts = kind->get();
  const int count = kind->rule == TKindTexts::One ? 1 : static_cast<int>(texts.size());
  // The first row carries the component's name and the others the continuation key, the same
  // layout that TakeList and the WhileContinued loop read back.
  for (int n = 0; n < count; ++n) rows.append({n == 0 ? component->objectName() : ContinuationKey(), texts.value(n)});
  // A hint row must follow a text row to be found again, so a component without texts, such as an
  // empty combo box, gives no hint either.
  if (count == 0) return;
  if (const QString hint = HintOf(component); !hint.isEmpty()) rows.append({QStringLiteral("\".Hint"), hint});
}
