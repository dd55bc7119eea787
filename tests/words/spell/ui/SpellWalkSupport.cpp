/*
 * Drives a spell check the way a user would. The checker's Questioned signal reaches Answer
 * through the event loop; Answer records the word, takes the next scripted step and runs its
 * action, which works the dialog's real controls with simulated mouse and keys. Tests must
 * therefore fill steps before they start a check. The file helpers work inside the fixture's
 * temporary folder, so tests do not touch each other's dictionaries.
 */
#include "tests/words/spell/ui/SpellWalkSupport.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace kw::spell::test {

SpellWalk::SpellWalk() {
  spell.DictionaryPath = Folder();
  auto* layout = new QVBoxLayout(&window);
  editor = new kw::richedit::TRichEdit(&window);
  layout->addWidget(editor);
  window.resize(640, 400);
  window.show();
  // Queued: the answer comes from the event loop the checker waits in, as a click would.
  QObject::connect(&spell, &TSpellDlg::Questioned, &spell, [this](const QString& word) { Answer(word); },
                   Qt::QueuedConnection);
}

SpellWalk::~SpellWalk() { EXPECT_TRUE(steps.empty()) << "the check ended before every scripted answer"; }

// Copying fails if the file is already there, so each name can be copied once per test. The
// assertion leaves only this function; the test itself runs on.
void SpellWalk::CopyDictionary(const QString& name) {
  ASSERT_TRUE(QFile::copy(QStringLiteral(KW_APPDIR "Dict/") + name, Folder() + name)) << name.toStdString();
}

QByteArray SpellWalk::ReadFolderFile(const QString& name) const { return kw::test::ReadFile(Folder() + name); }

void SpellWalk::WriteFolderFile(const QString& name, const QByteArray& data) const {
  kw::test::WriteFile(Folder() + name, data);
}

// A missing control is recorded as a failure and returned as null, so callers check the result
// before using it.
QWidget* SpellWalk::Control(const char* name) const {
  QWidget* control = Dialog().findChild<QWidget*>(QLatin1String(name));
  EXPECT_TRUE(control) << name;
  return control;
}

// A hidden or disabled button would swallow the click and leave the checker waiting, so that is a
// failure here.
void SpellWalk::Click(const char* button) {
  auto* b = qobject_cast<QPushButton*>(Control(button));
  ASSERT_TRUE(b && b->isVisible() && b->isEnabled()) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

void SpellWalk::Type(const QString& text) {
  auto* box = qobject_cast<QLineEdit*>(Control("edtWord"));
  ASSERT_TRUE(box);
  box->setFocus();
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::keyClicks(box, text);
}

static QListWidgetItem* Suggestion(QListWidget* list, const QString& text) {
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.front();
}

void SpellWalk::ClickSuggestion(const QString& text) {
  auto* list = qobject_cast<QListWidget*>(Control("lstSuggest"));
  QListWidgetItem* item = Suggestion(list, text);
  ASSERT_TRUE(item) << "no suggestion " << text.toStdString();
  // Item rectangles are relative to the viewport, so an item out of view must be scrolled in
  // before its centre can be clicked.
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

void SpellWalk::DoubleClickSuggestion(const QString& text) {
  auto* list = qobject_cast<QListWidget*>(Control("lstSuggest"));
  QListWidgetItem* item = Suggestion(list, text);
  ASSERT_TRUE(item) << "no suggestion " << text.toStdString();
  list->scrollToItem(item);
  const QPoint at = list->visualItemRect(item).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void SpellWalk::Answer(const QString& word) {
  asked.append(word);
  if (onQuestion && onQuestion(word)) return;
  if (steps.empty()) {
    ADD_FAILURE() << "unexpected question about " << word.toStdString();
    Click("btnClose");
    return;
  }
  const Step step = steps.front();
  // Removed before the action runs, because the action may let events in or assign steps anew; the
  // copy keeps it alive meanwhile.
  steps.pop_front();
  EXPECT_EQ(word, step.word);
  step.act();
  // A step that failed before answering must not leave the checker waiting.
  if (testing::Test::HasFailure() && Dialog().ResultCode() == srNone) Dialog().SetResultCode(srClose);
}

}  // namespace kw::spell::test
