// A font chosen for a selection that would make the document taller than its layout can take is
// refused whole, with the document, Modified and Undo as they were; a change short of that goes
// through as one edit. Keys that add text stop at the same bound.

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QFontMetricsF>
#include <QPointer>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <climits>
#include <functional>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

#include "controls/HeaderControl.h"
#include "platform/richedit/LayoutHeight.h"
#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/TestSupport.h"
#include "tests/words/LayoutCounter.h"
#include "tests/words/WordsFixture.h"
#include "words/DataModWords.h"
#include "words/Fontdlg.h"
#include "words/kwRich.h"

namespace {

struct HeightCase {
  const char* name;
  QString text;
  int points;
  bool made;
};

void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.name; }

QString Lines(int count) { return QStringLiteral("hello world\n").repeated(count - 1) + QStringLiteral("hello world"); }

class WordsFormat : public kw::test::WordsFixture {
 protected:
  // The Font button, the size typed into the dialog and OK clicked.
  void ChooseSize(int points) {
    script_.OnModal([points](QDialog& dialog) {
      auto& form = static_cast<kw::words::TFontForm&>(dialog);
      form.FontSize->setText(QString::number(points));
      QTest::mouseClick(form.BtnOK, Qt::LeftButton);
      return dialog.result();
    });
    kw::test::QueueClick(tab_.WpBtnFont);
    kw::test::DeliverQueuedInput();
  }
};

class WordsHeight : public WordsFormat, public testing::WithParamInterface<HeightCase> {};

TEST_P(WordsHeight, FontChangeIsMadeWholeOrRefusedWhole) {
  const HeightCase& c = GetParam();
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  editor.SetText(c.text);
  editor.setFocus();
  // A typed letter: the one step an Undo must take back when the font is refused.
  editor.SetSelStart(0);
  kw::test::QueueKey(&editor, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
  kw::test::DeliverQueuedInput();
  const QByteArray before = editor.EMStreamOut(kw::richedit::SF_RTF);
  const int steps = editor.document()->availableUndoSteps();
  editor.SelectAll();

  ChooseSize(c.points);

  QTextDocument& document = *editor.document();
  EXPECT_LT(kw::richedit::LayoutBottom(document), c.made ? kw::richedit::kMostLayoutHeight : INT_MAX / 256);
  EXPECT_TRUE(editor.Modified());
  const bool told = script_.Messages().join(u'|').contains(QStringLiteral("The font was not changed"));
  EXPECT_EQ(told, !c.made) << qPrintable(script_.Messages().join(u'|'));
  if (c.made) {
    editor.SetSelStart(editor.GetTextLen() - 1);
    EXPECT_EQ(editor.SelAttributes().Size(), c.points);
    editor.Undo();
    EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before);  // one undo takes all of it back
  } else {
    EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before);
    EXPECT_EQ(document.availableUndoSteps(), steps);
    EXPECT_EQ(editor.SelLength(), editor.GetTextLen());  // the selection stays
    editor.Undo();
    EXPECT_TRUE(document.toPlainText().startsWith(QStringLiteral("hello")));  // the typed letter went
    EXPECT_FALSE(editor.Modified());
  }

  // The window answers: a key goes where the caret is.
  const QString text = document.toPlainText();
  editor.SetSelStart(0);
  kw::test::QueueKey(&editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(document.toPlainText() == QLatin1Char('x') + text);
}

// Formatting the whole text, selected from the top, leaves the view at the top.
TEST_F(WordsHeight, FormattingASelectionKeepsTheView) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  editor.SetText(Lines(2'000));
  editor.setFocus();
  editor.SetSelStart(0);
  kw::test::QueueKey(&editor, Qt::Key_A, Qt::ControlModifier);
  kw::test::DeliverQueuedInput();
  ASSERT_EQ(editor.SelLength(), editor.GetTextLen());
  ASSERT_EQ(editor.verticalScrollBar()->value(), 0);

  ChooseSize(14);
  EXPECT_EQ(editor.verticalScrollBar()->value(), 0);
  QMetaObject::invokeMethod(data_.Bullet1, &QAction::trigger, Qt::QueuedConnection);
  kw::test::DeliverQueuedInput();
  QCoreApplication::processEvents();
  EXPECT_EQ(editor.verticalScrollBar()->value(), 0);
  EXPECT_NE(editor.document()->lastBlock().textList(), nullptr) << qPrintable(script_.Messages().join(u'|'));
}

// A key given while a change over a long selection runs is dropped: delivered after it, the key
// would replace the whole selection.
TEST_F(WordsHeight, AKeyGivenDuringAFormatChangeIsDropped) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  editor.SetText(Lines(2'000));
  editor.setFocus();
  editor.SelectAll();
  const QString text = editor.document()->toPlainText();
  QMetaObject::invokeMethod(data_.Bullet1, &QAction::trigger, Qt::QueuedConnection);
  // Runs while the change's events are handled: the key comes in as the change goes on.
  QMetaObject::invokeMethod(
      &editor, [&] { kw::test::QueueKey(&editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); },
      Qt::QueuedConnection);
  kw::test::DeliverQueuedInput();
  QCoreApplication::processEvents();
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(editor.document()->toPlainText() == text) << qPrintable(script_.Messages().join(u'|'));
  EXPECT_NE(editor.document()->lastBlock().textList(), nullptr);
}

// A change over a selection of more than a million characters shows how far it is; a key given
// meanwhile is dropped, and Cancel leaves the document as it was. Let through, it is made whole.
enum class Change { Font, Bullet };

struct LongChange {
  const char* name;
  Change change;
  const char* window;
  std::function<bool(const QTextDocument&)> made;  // at the document's end
};

void PrintTo(const LongChange& c, std::ostream* os) { *os << c.name; }

class WordsLongChange : public WordsFormat, public testing::WithParamInterface<LongChange> {
 protected:
  // Makes the change through the user's button or menu item with `react` called on its progress
  // window; the times that window was shown.
  int Make(const std::function<void(QWidget& progress)>& react) {
    int shown = 0;
    const kw::test::TOnShown probe("QDialog", [&](QWidget& window) {
      if (window.objectName() != QLatin1String(GetParam().window)) return;
      ++shown;
      react(window);
    });
    if (GetParam().change == Change::Font) {
      ChooseSize(14);
    } else {
      ChooseBulletFromPopupMenu();
    }
    QCoreApplication::processEvents();
    kw::test::DeliverQueuedInput();
    return shown;
  }
  // Format > Bullet from the editor's popup menu, as the user picks it.
  void ChooseBulletFromPopupMenu() {
    const kw::test::TOnShown probe("QMenu", [&](QWidget& window) {
      auto& menu = static_cast<QMenu&>(window);
      for (QAction* action : menu.actions()) {
        if (action == data_.Bullet1 || (action->menu() && action->menu()->actions().contains(data_.Bullet1)))
          kw::test::QueueClick(&menu, menu.actionGeometry(action).center());
      }
    });
    QWidget& view = *tab_.RichEdit->viewport();
    kw::test::QueueClick(&view, view.rect().center(), Qt::RightButton);
    kw::test::DeliverQueuedInput();
  }
  struct Run {
    const char* what;
    std::function<void()> run;
    bool back;  // the view back where the user had it at the end; an Undo shows the caret instead
  };
  // The change cancelled, made, then undone, each through the user's button or menu item, with
  // `progress` pointed at the window each shows.
  std::vector<Run> CancelledMadeUndone(QPointer<QWidget>& progress) {
    QPointer<QWidget>* const shown = &progress;
    return {
        {"cancelled", [this, shown] {
           Make([&](QWidget& window) {
             *shown = &window;
             kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
           });
         }, true},
        {"made", [this, shown] { Make([&](QWidget& window) { *shown = &window; }); }, true},
        {"undone", [this, shown] {
           const kw::test::TOnShown undoing("QDialog", [&](QWidget& window) {
             if (window.objectName() == QLatin1String("UndoProgress")) *shown = &window;
           });
           kw::test::QueueClick(tab_.WpBtnUndo);
           kw::test::DeliverQueuedInput();
           QCoreApplication::processEvents();
         }, false},
    };
  }
  // A text of more than a million characters, unchanged and all of it selected.
  void SelectLongText() {
    kw::words::TkwRichEdit& editor = *tab_.RichEdit;
    editor.SetText(Lines(110'000));
    ASSERT_GT(editor.GetTextLen(), 1 << 20);
    editor.SetModified(false);
    editor.setFocus();
    editor.SelectAll();
    before_ = editor.EMStreamOut(kw::richedit::SF_RTF);
    steps_ = editor.document()->availableUndoSteps();
  }
  // More than a million characters in paragraphs of one line that wrap once the window is a third
  // narrower.
  void SetParagraphsThatWrapNarrower() {
    kw::words::TkwRichEdit& editor = *tab_.RichEdit;
    const QString words = QStringLiteral("hello world ");
    const QString paragraph = words.repeated(
        int(0.9 * editor.viewport()->width() / QFontMetricsF(editor.document()->defaultFont()).horizontalAdvance(words)));
    editor.SetText((paragraph + u'\n').repeated((1 << 20) / paragraph.size() + 1000));
    editor.setFocus();
  }
  // The text and its look, Modified, the undo steps and the selection as SelectLongText left them.
  void ExpectAsSelected() {
    kw::words::TkwRichEdit& editor = *tab_.RichEdit;
    EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before_);
    EXPECT_FALSE(editor.Modified());
    EXPECT_EQ(editor.document()->availableUndoSteps(), steps_);
    EXPECT_EQ(editor.SelLength(), editor.GetTextLen());
    EXPECT_TRUE(script_.Messages().isEmpty()) << qPrintable(script_.Messages().join(u'|'));
  }

  QByteArray before_;
  int steps_ = 0;
};

const LongChange kLongChanges[] = {
    {"Font", Change::Font, "FontProgress",
     [](const QTextDocument& document) {
       return document.lastBlock().begin().fragment().charFormat().font().pointSize() == 14;
     }},
    {"Bullet", Change::Bullet, "FormatProgress",
     [](const QTextDocument& document) { return document.lastBlock().textList() != nullptr; }},
};

TEST_P(WordsLongChange, ShowsProgressAndCancelLeavesTheDocument) {
  SelectLongText();
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  const QTextDocument& document = *editor.document();

  EXPECT_EQ(Make([&](QWidget& progress) {
              kw::test::QueueKey(&editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
              kw::test::QueueClick(progress.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
            }),
            1);
  ExpectAsSelected();

  EXPECT_EQ(Make([&](QWidget&) { kw::test::QueueKey(&editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); }), 1);
  EXPECT_TRUE(GetParam().made(document));
  EXPECT_FALSE(document.toPlainText().contains(u'x'));
  EXPECT_TRUE(editor.Modified());
  editor.Undo();
  EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before_);  // one undo takes all of it back
}

// The window offers Cancel until the change is made: a click given while the last piece is made
// takes the change back too.
TEST_P(WordsLongChange, CancelDuringTheLastPieceTakesTheChangeBack) {
  SelectLongText();
  const QTextDocument& document = *tab_.RichEdit->document();
  QPointer<QPushButton> cancel;
  bool clicked = false;
  // Only the last piece reaches the end of the document.
  const QMetaObject::Connection lastPiece =
      QObject::connect(&document, &QTextDocument::contentsChange, [&](int position, int, int added) {
        if (!cancel || clicked || position + added < document.characterCount() - 1) return;
        kw::test::QueueClick(cancel);
        clicked = true;
      });
  EXPECT_EQ(Make([&](QWidget& progress) { cancel = progress.findChild<QPushButton*>(QStringLiteral("BtnCancel")); }), 1);
  QObject::disconnect(lastPiece);
  EXPECT_TRUE(clicked);
  ExpectAsSelected();
}

// Cancel takes the change back a piece at a time: the window answers meanwhile and tells how much
// is still to come back, and the view stays where the user had it.
TEST_P(WordsLongChange, TakingBackAnswersAndKeepsTheView) {
  SelectLongText();
  QScrollBar& bar = *tab_.RichEdit->verticalScrollBar();
  bar.setValue(bar.maximum() / 2);
  const int top = bar.value();
  ASSERT_GT(top, 0);
  QPointer<QLabel> label;
  int answered = 0;
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] { answered += label && label->text().startsWith(QLatin1String("Cancelling")); });
  tick.start();
  EXPECT_EQ(Make([&](QWidget& progress) {
              label = progress.findChild<QLabel*>();
              kw::test::QueueClick(progress.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
            }),
            1);
  EXPECT_GT(answered, 0);
  EXPECT_EQ(bar.value(), top);
  ExpectAsSelected();
}

// While the change is made, taken back on Cancel, undone or redone, the view stays where the user
// had it and shows what it showed: none of the text half changed, wherever the pieces are.
TEST_P(WordsLongChange, TheViewStaysWhileTheTextChanges) {
  SelectLongText();
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  QScrollBar& bar = *editor.verticalScrollBar();
  bar.setValue(bar.maximum() / 2);
  const int top = bar.value();
  ASSERT_GT(top, 0);
  QImage still;
  QPointer<QWidget> progress;
  int seen = 0;
  int moved = 0;
  int changed = 0;
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!progress || !progress->isVisible()) return;
    ++seen;
    moved += bar.value() != top;
    changed += editor.viewport()->grab().toImage() != still;
  });
  tick.start();
  for (const Run& run : CancelledMadeUndone(progress)) {
    SCOPED_TRACE(run.what);
    seen = moved = changed = 0;
    still = editor.viewport()->grab().toImage();
    run.run();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(changed, 0);
    if (run.back) {
      EXPECT_EQ(bar.value(), top);
    }
  }
  EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before_);
  EXPECT_TRUE(script_.Messages().isEmpty()) << qPrintable(script_.Messages().join(u'|'));
}

// A window made larger while the change is made, taken back or undone shows the editor painted
// whole on the screen: what it showed where it showed it, the bare background where it now reaches.
TEST_P(WordsLongChange, AWindowGrownMeanwhileIsPaintedWhole) {
  SelectLongText();
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  QWidget& view = *editor.viewport();
  QScrollBar& bar = *editor.verticalScrollBar();
  bar.setValue(bar.maximum() / 2);
  const int top = bar.value();
  const QColor base = view.palette().color(QPalette::Base);
  // Each run grows the window further: a narrower one would keep the lines' width for the Undo.
  QSize size = pages_.size();
  QImage still;
  QPointer<QWidget> progress;
  bool grown = false;
  int seen = 0;
  int wrong = 0;
  int moved = 0;
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!progress || !progress->isVisible()) return;
    if (!grown) {
      size += QSize(80, 60);
      kw::test::QueueResize(&pages_, size);
      grown = true;
      return;
    }
    if (view.width() <= still.width() || view.height() <= still.height()) return;
    ++seen;
    moved += bar.value() != top;
    // What the screen shows once the window system's paint has run: read from the window's
    // store, since a grab of the widget would paint it anew.
    QCoreApplication::sendPostedEvents(&pages_, QEvent::UpdateRequest);
    const QImage screen = pages_.screen()->grabWindow(pages_.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.size() != pages_.size()) {
      ++wrong;
      return;
    }
    const QRect shown(view.mapTo(&pages_, QPoint()), view.size());
    const QRect held(shown.topLeft(), still.size());
    if (screen.copy(held) != still) ++wrong;
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
      for (int x = shown.left(); x <= shown.right(); ++x)
        if (!held.contains(x, y) && line[x] != base.rgb()) ++wrong;
    }
  });
  tick.start();
  for (const Run& run : CancelledMadeUndone(progress)) {
    SCOPED_TRACE(run.what);
    grown = false;
    seen = wrong = moved = 0;
    still = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    run.run();
    EXPECT_TRUE(grown);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(moved, 0);
  }
  EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before_);
  EXPECT_TRUE(script_.Messages().isEmpty()) << qPrintable(script_.Messages().join(u'|'));
}

// Undo and Redo of such a change lay the text out again behind a window that tells how far they
// are: a key given meanwhile is dropped, Cancel leaves the document, its undo steps, Modified and
// the selection as they were before the Undo or Redo was asked, and let through, the step is whole.
TEST_P(WordsLongChange, UndoAndRedoShowProgressAndCancelLeavesTheDocument) {
  SelectLongText();
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  const QTextDocument& document = *editor.document();
  ASSERT_EQ(Make([](QWidget&) {}), 1);
  const QByteArray after = editor.EMStreamOut(kw::richedit::SF_RTF);
  const int afterSteps = document.availableUndoSteps();

  struct Step {
    const char* what;
    bool redo;
    bool byKey;  // else the Undo button
    bool cancel;
  };
  const Step steps[] = {{"Undoing", false, false, true},
                        {"Undoing", false, true, false},
                        {"Redoing", true, true, true},
                        {"Redoing", true, true, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.what) + (step.cancel ? " cancelled" : " let through"));
    editor.SetSelStart(6);
    editor.SetSelLength(5);
    const QByteArray was = editor.EMStreamOut(kw::richedit::SF_RTF);
    const bool modified = editor.Modified();
    const int undoSteps = document.availableUndoSteps();
    const int redoSteps = document.availableRedoSteps();
    QString told;
    int shown = 0;
    const kw::test::TOnShown probe("QDialog", [&](QWidget& window) {
      if (window.objectName() != QLatin1String("UndoProgress")) return;
      ++shown;
      told = window.findChild<QLabel*>()->text();
      kw::test::QueueKey(&editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
      if (step.cancel) kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
    });
    if (step.byKey) kw::test::QueueKey(&editor, Qt::Key_Z, step.redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    else kw::test::QueueClick(tab_.WpBtnUndo);
    kw::test::DeliverQueuedInput();
    QCoreApplication::processEvents();
    kw::test::DeliverQueuedInput();

    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(told.startsWith(QLatin1String(step.what))) << qPrintable(told);
    EXPECT_FALSE(document.toPlainText().contains(u'x'));
    if (step.cancel) {
      EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == was);
      EXPECT_EQ(editor.Modified(), modified);
      EXPECT_EQ(document.availableUndoSteps(), undoSteps);
      EXPECT_EQ(document.availableRedoSteps(), redoSteps);
      EXPECT_EQ(editor.SelStart(), 6);
      EXPECT_EQ(editor.SelLength(), 5);
    } else if (step.redo) {
      EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == after);
      EXPECT_TRUE(GetParam().made(document));
      EXPECT_TRUE(editor.Modified());
      EXPECT_EQ(document.availableUndoSteps(), afterSteps);
    } else {
      EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before_);
      EXPECT_FALSE(editor.Modified());
      EXPECT_EQ(document.availableUndoSteps(), steps_);
    }
  }
  EXPECT_TRUE(script_.Messages().isEmpty()) << qPrintable(script_.Messages().join(u'|'));
}

// An Undo in a window narrowed since the change lays the lines out as wide as they were while it
// runs: meanwhile the view shows what the user saw, and once the lines follow the window again it
// is where the user had it, or on the caret when the step is undone.
TEST_P(WordsLongChange, AnUndoInANarrowedWindowHoldsTheView) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  QWidget& view = *editor.viewport();
  QScrollBar& bar = *editor.verticalScrollBar();
  SetParagraphsThatWrapNarrower();
  editor.SetSelStart(editor.GetTextLen() / 2);
  editor.SetSelLength(editor.GetTextLen() - editor.SelStart());
  Make([](QWidget&) {});
  pages_.resize(pages_.width() - view.width() / 3, pages_.height());
  QCoreApplication::processEvents();
  ASSERT_EQ(editor.lineWrapMode(), QTextEdit::WidgetWidth);
  bar.setValue(bar.maximum() / 2);

  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "let through");
    const int top = bar.value();
    const QImage still = view.grab().toImage();
    QImage held;
    const kw::test::TOnShown probe("QDialog", [&](QWidget& window) {
      if (window.objectName() != QLatin1String("UndoProgress")) return;
      held = view.grab().toImage();
      if (cancel) kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
    });
    kw::test::QueueClick(tab_.WpBtnUndo);
    kw::test::DeliverQueuedInput();
    QCoreApplication::processEvents();
    kw::test::DeliverQueuedInput();

    // The picture where it was; the bar the wider lines bring may cover its foot.
    EXPECT_EQ(held.width(), still.width());
    EXPECT_TRUE(held == still.copy(QRect(QPoint(), held.size())));
    EXPECT_EQ(editor.lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(qRound(editor.document()->textWidth()), view.width());
    if (cancel) {
      EXPECT_EQ(bar.value(), top);
      EXPECT_TRUE(view.grab().toImage() == still);
    } else {
      EXPECT_TRUE(view.rect().contains(editor.cursorRect())) << editor.cursorRect().y() << " of " << view.height();
    }
  }
  EXPECT_TRUE(script_.Messages().isEmpty()) << qPrintable(script_.Messages().join(u'|'));
}

// A window grown while an Undo or Redo lays the text out: Cancel takes the step back with the lines
// wrapped to the window as it is then, not as it was when the step began.
TEST_P(WordsLongChange, ACancelledStepWrapsToTheWindowGrownMeanwhile) {
  SelectLongText();
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  const QTextDocument& document = *editor.document();
  ASSERT_EQ(Make([](QWidget&) {}), 1);
  struct Step {
    const char* what;
    bool redo;
    bool cancel;  // and the window grown meanwhile
  };
  const Step steps[] = {{"Undo cancelled", false, true}, {"Undo let through", false, false}, {"Redo cancelled", true, true}};
  QSize size = pages_.size();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int width = editor.viewport()->width();
    const kw::test::TOnShown probe("QDialog", [&](QWidget& window) {
      if (window.objectName() != QLatin1String("UndoProgress") || !step.cancel) return;
      size += QSize(120, 40);
      kw::test::QueueResize(&pages_, size);
      kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
    });
    kw::test::QueueKey(&editor, Qt::Key_Z, step.redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    kw::test::DeliverQueuedInput();
    QCoreApplication::processEvents();
    kw::test::DeliverQueuedInput();

    EXPECT_EQ(editor.viewport()->width() > width, step.cancel);
    EXPECT_EQ(editor.lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(qRound(document.textWidth()), editor.viewport()->width());
  }
  EXPECT_TRUE(script_.Messages().isEmpty()) << qPrintable(script_.Messages().join(u'|'));
}

// A window resized while the change is made, taken back or undone lays none of the text out again
// meanwhile: the lines keep their width until the change ends, then wrap to the window as it is, as
// the text laid out afresh at that width wraps.
TEST_P(WordsLongChange, AWindowResizedMeanwhileWrapsTheLinesOnceItEnds) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  QWidget& view = *editor.viewport();
  QTextDocument& document = *editor.document();
  SetParagraphsThatWrapNarrower();
  editor.SelectAll();
  const QByteArray before = editor.EMStreamOut(kw::richedit::SF_RTF);
  const int third = view.width() / 3;
  QSize size = pages_.size();
  QPointer<QWidget> progress;
  int shownWidth = 0;
  qreal linesWidth = 0;  // as the window was resized; 0 before
  int seen = 0;
  int relaid = 0;
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!progress || !progress->isVisible()) return;
    if (linesWidth == 0) {
      linesWidth = document.textWidth();
      kw::test::QueueResize(&pages_, size);
      return;
    }
    if (view.width() == shownWidth) return;
    ++seen;
    relaid += document.textWidth() != linesWidth;
  });
  tick.start();
  bool narrow = true;
  for (const Run& run : CancelledMadeUndone(progress)) {
    SCOPED_TRACE(run.what);
    size.rwidth() += narrow ? -third : third;
    narrow = !narrow;
    shownWidth = view.width();
    linesWidth = 0;
    seen = relaid = 0;
    run.run();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(relaid, 0);

    EXPECT_EQ(editor.lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(qRound(document.textWidth()), view.width());
    const std::unique_ptr<QTextDocument> fresh(document.clone());
    fresh->setTextWidth(document.textWidth());
    EXPECT_EQ(fresh->documentLayout()->documentSize(), document.documentLayout()->documentSize());
    int differ = 0;
    for (QTextBlock shown = document.begin(), laid = fresh->begin(); shown.isValid(); shown = shown.next(), laid = laid.next())
      differ += shown.layout()->lineCount() != laid.layout()->lineCount();
    EXPECT_EQ(differ, 0);
  }
  EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before);
  EXPECT_TRUE(script_.Messages().isEmpty()) << qPrintable(script_.Messages().join(u'|'));
}

INSTANTIATE_TEST_SUITE_P(Ways, WordsLongChange, testing::ValuesIn(kLongChanges),
                         [](const testing::TestParamInfo<LongChange>& info) { return std::string(info.param.name); });

// Not only a change of look: the Undo of a delete of much text goes behind the window too and
// brings the text back whole.
TEST_F(WordsFormat, UndoOfALongDeleteGoesBehindTheWindow) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  editor.setFocus();
  QGuiApplication::clipboard()->setText(Lines(110'000));
  QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
  const QString before = editor.document()->toPlainText();
  ASSERT_GT(before.size(), 1 << 20);
  editor.SelectAll();
  int shown = 0;
  const kw::test::TOnShown probe("QDialog", [&](QWidget& window) { shown += window.objectName() == QLatin1String("UndoProgress"); });
  kw::test::QueueKey(&editor, Qt::Key_Delete);
  kw::test::DeliverQueuedInput();
  ASSERT_TRUE(editor.document()->isEmpty());

  kw::test::QueueKey(&editor, Qt::Key_Z, Qt::ControlModifier);
  kw::test::DeliverQueuedInput();
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(editor.document()->toPlainText() == before);
}

// The editor counts what each undo step touched: after a run of long and short steps, typing
// merged into one step, steps undone, redone, cancelled and dropped by a new edit, each Undo or
// Redo goes behind the window exactly when its step is long, and takes back what it should.
TEST_F(WordsFormat, MixedStepsKeepTheirSizes) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  editor.SetText(Lines(110'000));
  editor.SetModified(false);
  editor.setFocus();
  const QTextDocument& document = *editor.document();
  enum Act { Bullet, Type, Undo, Redo, UndoCancelled };
  struct Step {
    Act act;
    const char* text;  // typed at the end (Type); else what the text ends with after the step
    bool window;       // the Undo or Redo window shown
    bool bullets;      // the last paragraph in a list after the step
  };
  const Step steps[] = {
      {Bullet, "", false, true},       {Type, "abc", false, true},          {Undo, "world", false, true},
      {Undo, "world", true, false},    {Redo, "world", true, true},         {Redo, "abc", false, true},
      {Undo, "world", false, true},    {UndoCancelled, "world", true, true}, {Undo, "world", true, false},
      {Type, "x", false, false},       {Redo, "worldx", false, false},      {Undo, "world", false, false},
      {Redo, "worldx", false, false},  {Bullet, "", false, true},           {Type, "yz", false, true},
      {Undo, "worldx", false, true},   {Undo, "worldx", true, false},       {Undo, "world", false, false},
  };
  int row = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(row++);
    int shown = 0;
    const kw::test::TOnShown probe("QDialog", [&](QWidget& window) {
      if (window.objectName() != QLatin1String("UndoProgress")) return;
      ++shown;
      if (step.act == UndoCancelled) kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
    });
    switch (step.act) {
      case Bullet:
        editor.SelectAll();
        QMetaObject::invokeMethod(data_.Bullet1, &QAction::trigger, Qt::QueuedConnection);
        break;
      case Type:
        kw::test::QueueKey(&editor, Qt::Key_End, Qt::ControlModifier);
        for (const QChar letter : QString::fromLatin1(step.text)) kw::test::QueueKey(&editor, Qt::Key_A, Qt::NoModifier, letter);
        break;
      case Undo:
      case UndoCancelled:
        kw::test::QueueKey(&editor, Qt::Key_Z, Qt::ControlModifier);
        break;
      case Redo:
        kw::test::QueueKey(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        break;
    }
    kw::test::DeliverQueuedInput();
    QCoreApplication::processEvents();
    kw::test::DeliverQueuedInput();
    if (step.act != Bullet) {
      EXPECT_EQ(shown, int(step.window));
      EXPECT_TRUE(document.toPlainText().endsWith(QLatin1String(step.text)));
    }
    EXPECT_EQ(document.lastBlock().textList() != nullptr, step.bullets);
  }
  EXPECT_TRUE(script_.Messages().isEmpty()) << qPrintable(script_.Messages().join(u'|'));
}

// Lines of 72 points are about 130 px high, lines of 1,638 points about 2,900.
const HeightCase kHeightCases[] = {
    {"ShortOfTheBound", Lines(55'000), 72, true},
    {"JustPastTheBoundRefused", Lines(60'000), 72, false},
    {"LinesAtTheLargestSizeRefused", Lines(4'000), 1638, false},
    {"OneParagraphOfALetterALineRefused", QStringLiteral("hello ").repeated(5'000), 1638, false},
};

INSTANTIATE_TEST_SUITE_P(Sizes, WordsHeight, testing::ValuesIn(kHeightCases),
                         [](const testing::TestParamInfo<HeightCase>& info) { return std::string(info.param.name); });

// Puts in `paragraphs` paragraphs of 72-point letters that each fill one line as wide as the
// editor is now; returns a letter's width.
qreal SetFullLines(kw::words::TkwRichEdit& editor, int paragraphs, qreal share = 1) {
  QTextDocument& document = *editor.document();
  editor.SetText(QStringLiteral("m"));
  editor.SelectAll();
  EXPECT_EQ(editor.SelAttributes().Merge(kw::richedit::TTextAttributes::SizeChange(72)), kw::richedit::cmMade);
  const qreal letter = QFontMetricsF(document.begin().begin().fragment().charFormat().font()).horizontalAdvance(u'm');
  const QString line(int(share * (document.textWidth() - 2 * document.documentMargin()) / letter), u'm');
  editor.SetText((line + u'\n').repeated(paragraphs - 1) + line);
  editor.SelectAll();
  EXPECT_EQ(editor.SelAttributes().Merge(kw::richedit::TTextAttributes::SizeChange(72)), kw::richedit::cmMade);
  EXPECT_EQ(document.lastBlock().layout()->lineCount(), 1);
  return letter;
}

struct BulletCase {
  const char* name;
  int paragraphs;
  bool made;
};

void PrintTo(const BulletCase& c, std::ostream* os) { *os << c.name; }

class WordsHeightBullets : public kw::test::WordsFixture, public testing::WithParamInterface<BulletCase> {};

// Paragraphs that fill a line each take two once a bullet's indent narrows them.
TEST_P(WordsHeightBullets, BulletsThatWouldWrapPastTheBoundAreRefusedWhole) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  QTextDocument& document = *editor.document();
  SetFullLines(editor, GetParam().paragraphs);
  const QByteArray before = editor.EMStreamOut(kw::richedit::SF_RTF);

  QMetaObject::invokeMethod(data_.Bullet1, &QAction::trigger, Qt::QueuedConnection);
  kw::test::DeliverQueuedInput();
  QCoreApplication::processEvents();

  EXPECT_LT(kw::richedit::LayoutBottom(document), kw::richedit::kMostLayoutHeight);
  const bool told = script_.Messages().join(u'|').contains(QStringLiteral("The paragraphs were not changed"));
  EXPECT_EQ(told, !GetParam().made);
  EXPECT_EQ(document.lastBlock().textList() != nullptr, GetParam().made);
  EXPECT_EQ(editor.EMStreamOut(kw::richedit::SF_RTF) == before, !GetParam().made);
}

INSTANTIATE_TEST_SUITE_P(Counts, WordsHeightBullets,
                         testing::Values(BulletCase{"Made", 25'000, true}, BulletCase{"Refused", 40'000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Format item whose change is cancelled or refused leaves the mark on the look the paragraphs
// keep, not on the item chosen; a change made moves it to its item.
struct MarkCase {
  const char* name;
  bool cancel;  // else refused: the change would make the document too tall
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class WordsFormatMark : public kw::test::WordsFixture, public testing::WithParamInterface<MarkCase> {
 protected:
  // Chooses `item` from the menu; with `cancel`, the Cancel of its progress window is clicked.
  void Choose(QAction* item, bool cancel) {
    const kw::test::TOnShown probe("QDialog", [&](QWidget& window) {
      if (cancel && window.objectName() == QLatin1String("FormatProgress"))
        kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
    });
    QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
    kw::test::DeliverQueuedInput();
    QCoreApplication::processEvents();
    kw::test::DeliverQueuedInput();
  }
};

TEST_P(WordsFormatMark, StaysOnTheLookTheParagraphsKeep) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  if (GetParam().cancel) editor.SetText(Lines(110'000));  // long enough for a progress window
  else SetFullLines(editor, 40'000);
  editor.setFocus();
  editor.SelectAll();
  Choose(data_.Center1, false);
  ASSERT_EQ(editor.Paragraph().Alignment(), kw::richedit::taCenter);
  ASSERT_TRUE(data_.Center1->isChecked());
  const QByteArray before = editor.EMStreamOut(kw::richedit::SF_RTF);
  const int steps = editor.document()->availableUndoSteps();

  Choose(data_.Bullet1, GetParam().cancel);

  EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before);
  EXPECT_TRUE(data_.Center1->isChecked());
  EXPECT_FALSE(data_.Bullet1->isChecked());
  EXPECT_EQ(script_.Messages().size(), GetParam().cancel ? 0 : 1);
  // The steps before it stay: the next Undo takes back the centring.
  EXPECT_TRUE(editor.Modified());
  EXPECT_EQ(editor.document()->availableUndoSteps(), steps);
  kw::test::QueueKey(&editor, Qt::Key_Z, Qt::ControlModifier);
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(editor.Paragraph().Alignment(), kw::richedit::taLeftJustify);

  editor.SelectAll();
  Choose(data_.Right1, false);
  EXPECT_EQ(editor.Paragraph().Alignment(), kw::richedit::taRightJustify);
  EXPECT_TRUE(data_.Right1->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Ways, WordsFormatMark,
                         testing::Values(MarkCase{"Cancelled", true}, MarkCase{"Refused", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A font or a Format item cancelled, or refused as too tall, leaves what Redo brings back: the
// letter typed, saved and undone before it comes back, unmodified as it was saved.
struct FormatRedoCase {
  const char* name;
  Change change;
  bool cancel;  // else refused: the change would make the document too tall
};

void PrintTo(const FormatRedoCase& c, std::ostream* os) { *os << c.name; }

class WordsFormatRedo : public WordsFormat, public testing::WithParamInterface<FormatRedoCase> {};

TEST_P(WordsFormatRedo, AChangeTakenBackKeepsWhatRedoBringsBack) {
  const FormatRedoCase& c = GetParam();
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  QTextDocument& document = *editor.document();
  // Long enough for a progress window, or too tall for the change.
  if (c.cancel) editor.SetText(Lines(110'000));
  else if (c.change == Change::Font) editor.SetText(Lines(4'000));
  else SetFullLines(editor, 40'000);
  editor.setFocus();
  editor.SetSelStart(0);
  TypeSaveAndUndo();
  ASSERT_TRUE(editor.Modified());
  const QByteArray before = editor.EMStreamOut(kw::richedit::SF_RTF);
  const int undoSteps = document.availableUndoSteps();
  editor.SelectAll();

  int shown = 0;
  const kw::test::TOnShown progress("QDialog", [&](QWidget& window) {
    if (!c.cancel || window.objectName() != QLatin1String(c.change == Change::Font ? "FontProgress" : "FormatProgress"))
      return;
    ++shown;
    kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
  });
  if (c.change == Change::Font) ChooseSize(c.cancel ? 14 : 1638);
  else QMetaObject::invokeMethod(data_.Bullet1, &QAction::trigger, Qt::QueuedConnection);
  kw::test::DeliverQueuedInput();
  QCoreApplication::processEvents();
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(shown, c.cancel ? 1 : 0);
  EXPECT_EQ(script_.Messages().size(), c.cancel ? 0 : 1);
  EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before);
  EXPECT_TRUE(editor.Modified());
  EXPECT_EQ(document.availableUndoSteps(), undoSteps);

  kw::test::QueueKey(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(document.toPlainText().startsWith(u'y'));
  EXPECT_FALSE(editor.Modified());
}

INSTANTIATE_TEST_SUITE_P(Ways, WordsFormatRedo,
                         testing::Values(FormatRedoCase{"FontCancelled", Change::Font, true},
                                         FormatRedoCase{"FontRefused", Change::Font, false},
                                         FormatRedoCase{"BulletCancelled", Change::Bullet, true},
                                         FormatRedoCase{"BulletRefused", Change::Bullet, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class WordsFontStatus : public WordsFormat, public testing::WithParamInterface<MarkCase> {};

// The status line names the font the text keeps when the font chosen is cancelled or refused.
TEST_P(WordsFontStatus, NamesTheFontTheTextKeeps) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  editor.SetText(Lines(GetParam().cancel ? 110'000 : 4'000));
  editor.setFocus();
  editor.SelectAll();
  const QString shown = tab_.WpStatusBar->SectionText(0);
  ASSERT_EQ(shown, editor.SelAttributes().Name());
  ASSERT_NE(shown, QStringLiteral("Courier New"));
  const kw::test::TOnShown probe("QDialog", [&](QWidget& window) {
    if (GetParam().cancel && window.objectName() == QLatin1String("FontProgress"))
      kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel")));
  });
  // The largest size makes the short text too tall; 14 points keep the long one within the bound
  // until Cancel.
  script_.OnModal([](QDialog& dialog) {
    auto& form = static_cast<kw::words::TFontForm&>(dialog);
    form.FontName->setText(QStringLiteral("Courier New"));
    form.FontSize->setText(GetParam().cancel ? QStringLiteral("14") : QStringLiteral("1638"));
    QTest::mouseClick(form.BtnOK, Qt::LeftButton);
    return dialog.result();
  });
  kw::test::QueueClick(tab_.WpBtnFont);
  kw::test::DeliverQueuedInput();
  QCoreApplication::processEvents();
  kw::test::DeliverQueuedInput();

  EXPECT_EQ(editor.SelAttributes().Name(), shown);
  EXPECT_EQ(tab_.WpStatusBar->SectionText(0), shown);
  EXPECT_EQ(script_.Messages().size(), GetParam().cancel ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, WordsFontStatus,
                         testing::Values(MarkCase{"Cancelled", true}, MarkCase{"Refused", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WidthCase {
  const char* name;
  qreal height;  // of the paragraphs once each wraps to two lines, in px
  bool kept;
  qreal share = 1;  // of a line each paragraph fills
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class WordsHeightWidth : public kw::test::WordsFixture, public testing::WithParamInterface<WidthCase> {
 protected:
  // Paragraphs of 72-point letters that fill the case's share of a line each, twice the case's height
  // once each wraps.
  void SetUp() override {
    WordsFixture::SetUp();
    QTextDocument& document = *tab_.RichEdit->document();
    SetFullLines(*tab_.RichEdit, 1);
    const qreal line = kw::richedit::LayoutBottom(document) - 2 * document.documentMargin();
    letter_ = SetFullLines(*tab_.RichEdit, int(GetParam().height / (2 * line)), GetParam().share);
    before_ = kw::richedit::LayoutBottom(document);
  }
  // The window `letters` letters wider (narrower when negative).
  void Widen(int letters) {
    pages_.resize(pages_.width() + int(letters * letter_), pages_.height());
    QCoreApplication::processEvents();
  }
  // Narrower: a full paragraph wrapped to two lines, or the lines kept as wide as they were; a
  // short one still a line, the lines following the window.
  void ExpectNarrowedLines() {
    QTextDocument& document = *tab_.RichEdit->document();
    const qreal after = kw::richedit::LayoutBottom(document);
    const bool full = GetParam().share == 1;
    EXPECT_LT(after, kw::richedit::kMostLayoutHeight);
    EXPECT_EQ(after == before_, GetParam().kept || !full);
    EXPECT_EQ(document.lastBlock().layout()->lineCount(), GetParam().kept || !full ? 1 : 2);
    EXPECT_EQ(document.textWidth() == tab_.RichEdit->viewport()->width(), !GetParam().kept);
    // Wide again, the lines follow the window.
    Widen(4);
    EXPECT_EQ(document.textWidth(), tab_.RichEdit->viewport()->width());
    EXPECT_EQ(kw::richedit::LayoutBottom(document), before_);  // laid out whole, a line a paragraph again
    EXPECT_EQ(document.lastBlock().layout()->lineCount(), 1);
  }

  qreal letter_ = 0;
  qreal before_ = 0;
};

TEST_P(WordsHeightWidth, NarrowedWindowWrapsOnlyWhatTheLayoutCanTake) {
  Widen(-2);
  ExpectNarrowedLines();
}

// Undo brings the paragraphs back into a window narrowed while they were gone.
TEST_P(WordsHeightWidth, UndoInANarrowedWindowBringsBackOnlyWhatTheLayoutCanTake) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  const int length = editor.GetTextLen();
  editor.setFocus();
  kw::test::QueueKey(&editor, Qt::Key_A, Qt::ControlModifier);
  kw::test::QueueKey(&editor, Qt::Key_Delete);
  kw::test::DeliverQueuedInput();
  ASSERT_EQ(editor.GetTextLen(), 0);
  Widen(-2);

  kw::test::QueueKey(&editor, Qt::Key_Z, Qt::ControlModifier);
  kw::test::DeliverQueuedInput();

  ASSERT_EQ(editor.GetTextLen(), length);
  ExpectNarrowedLines();
}

// A width found to fit holds for the text as it was: the text put in after it is measured anew.
TEST_P(WordsHeightWidth, ANarrowingBeforeTheTextCameInCountsNothing) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  const int paragraphs = editor.document()->blockCount();
  SetFullLines(editor, 1);
  Widen(-2);
  Widen(2);
  SetFullLines(editor, paragraphs, GetParam().share);
  Widen(-2);
  ExpectNarrowedLines();
}

// Twice the paragraphs' height: well inside the bound, and past it though short of the layout's stop;
// short paragraphs twice as tall would be past the bound, though as they are they stay inside it.
INSTANTIATE_TEST_SUITE_P(Heights, WordsHeightWidth,
                         testing::Values(WidthCase{"Rewrapped", 20'000, false}, WidthCase{"WidthKept", 7'900'000, true},
                                         WidthCase{"ShortLinesFollow", 10'000'000, false, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HangingCase {
  const char* name;
  qreal height;  // of the paragraphs once the window is narrowed, in px
  bool kept;
};

void PrintTo(const HangingCase& c, std::ostream* os) { *os << c.name; }

class WordsHangingIndent : public kw::test::WordsFixture, public testing::WithParamInterface<HangingCase> {
 protected:
  // Paragraphs of one-letter words whose first line reaches out over a margin of 7/10 of the line and
  // holds each of them whole; the lines after it take a word each once the line is narrower than
  // the margin.
  void SetParagraphs(int count) {
    kw::words::TkwRichEdit& editor = *tab_.RichEdit;
    QTextDocument& document = *editor.document();
    editor.SetText(QStringLiteral("a"));
    const qreal word = QFontMetricsF(document.begin().begin().fragment().charFormat().font()).horizontalAdvance(QStringLiteral("a "));
    const qreal line = document.textWidth() - 2 * document.documentMargin();
    const QString paragraph = QStringLiteral("a ").repeated(int(0.9 * line / word)).trimmed();
    editor.SetText((paragraph + u'\n').repeated(count - 1) + paragraph);
    editor.SelectAll();
    const int margin = int(0.7 * line * 72 / 96);
    editor.Paragraph().SetLeftIndent(margin);
    editor.Paragraph().SetFirstIndent(-margin);
    ASSERT_EQ(document.lastBlock().layout()->lineCount(), 1);
  }
};

// The lines after a hanging first line are narrower than it: they count for what the narrowed
// window may take.
TEST_P(WordsHangingIndent, NarrowedWindowWrapsOnlyWhatTheLayoutCanTake) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  QTextDocument& document = *editor.document();
  const int narrower = int(0.4 * document.textWidth());
  SetParagraphs(1);
  const std::unique_ptr<QTextDocument> one(document.clone());
  one->setTextWidth(document.textWidth() - narrower);
  const qreal each = one->documentLayout()->documentSize().height() - 2 * document.documentMargin();
  SetParagraphs(int(GetParam().height / each));
  const qreal before = kw::richedit::LayoutBottom(document);
  const int widthBefore = editor.viewport()->width();

  kw::test::QueueResize(&pages_, pages_.size() - QSize(narrower, 0));
  kw::test::DeliverQueuedInput();

  ASSERT_EQ(editor.viewport()->width(), widthBefore - narrower);
  EXPECT_LT(kw::richedit::LayoutBottom(document), kw::richedit::kMostLayoutHeight);
  EXPECT_EQ(document.textWidth() == editor.viewport()->width(), !GetParam().kept);
  EXPECT_EQ(document.lastBlock().layout()->lineCount() > 1, !GetParam().kept);
  // Wide again, the lines follow the window, a line a paragraph.
  kw::test::QueueResize(&pages_, pages_.size() + QSize(narrower, 0));
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(document.textWidth(), editor.viewport()->width());
  EXPECT_EQ(kw::richedit::LayoutBottom(document), before);
}

// Past the bound though short of the layout's stop once wrapped; well inside it.
INSTANTIATE_TEST_SUITE_P(Heights, WordsHangingIndent,
                         testing::Values(HangingCase{"WidthKept", 8'000'000, true},
                                         HangingCase{"Rewrapped", 500'000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DragCase {
  const char* name;
  kw::richedit::TAlignment alignment;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class WordsDrag : public kw::test::WordsFixture, public testing::WithParamInterface<DragCase> {};

// The window's edge dragged narrower over a long document, the view at its top: each resize lays
// out what shows and not the text below it, however soon the next one comes; once Qt's later
// layout ends, the lines wrap at the window's width as the text laid out afresh there does.
TEST_P(WordsDrag, AResizeLaysOutWhatShows) {
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  QTextDocument& document = *editor.document();
  QWidget& view = *editor.viewport();
  // Short lines, and each hundredth one 80 px short of the line's width, which the window made
  // 120 px narrower wraps.
  editor.SetText(QStringLiteral("m"));
  const qreal letter = QFontMetricsF(document.begin().begin().fragment().charFormat().font()).horizontalAdvance(u'm');
  const QString longer(int((document.textWidth() - 2 * document.documentMargin() - 80) / letter), u'm');
  QString text;
  for (int i = 0; i < 10'000; ++i) text += i % 100 == 50 ? longer + u'\n' : QStringLiteral("line of the text\n");
  editor.SetText(text);
  editor.SelectAll();
  editor.Paragraph().SetAlignment(GetParam().alignment);
  auto* counter = new kw::test::TLayoutCounter(document);
  QTextCursor end(&document);
  end.movePosition(QTextCursor::End);
  kw::test::TLayoutCounter::Insert(end);
  editor.SetSelStart(0);
  editor.verticalScrollBar()->setValue(0);
  // Laid out whole, as a document shown a while is.
  kw::richedit::LayoutBottom(document);
  const int widthBefore = view.width();
  counter->layouts = 0;

  QSize size = pages_.size();
  for (int step = 0; step < 3; ++step) {
    size.rwidth() -= 40;
    kw::test::QueueResize(&pages_, size);
    kw::test::DeliverQueuedInput();
  }

  EXPECT_EQ(view.width(), widthBefore - 120);
  EXPECT_EQ(counter->layouts, 0);
  EXPECT_EQ(editor.lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_EQ(qRound(document.textWidth()), view.width());
  // Qt lays out the rest in steps from its own timer.
  while (document.lastBlock().layout()->lineCount() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_GT(counter->layouts, 0);
  const std::unique_ptr<QTextDocument> fresh(document.clone());
  new kw::test::TLayoutCounter(*fresh);
  fresh->setTextWidth(document.textWidth());
  EXPECT_EQ(fresh->documentLayout()->documentSize(), document.documentLayout()->documentSize());
  int differ = 0;
  int wrapped = 0;
  for (QTextBlock shown = document.begin(), laid = fresh->begin(); shown.isValid(); shown = shown.next(), laid = laid.next()) {
    differ += shown.layout()->lineCount() != laid.layout()->lineCount();
    wrapped += shown.layout()->lineCount() > 1;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(wrapped, 100);
}

INSTANTIATE_TEST_SUITE_P(Alignments, WordsDrag,
                         testing::Values(DragCase{"Left", kw::richedit::taLeftJustify},
                                         DragCase{"Right", kw::richedit::taRightJustify}),
                         [](const auto& info) { return std::string(info.param.name); });

using WordsHeightKeys = kw::test::WordsFixture;

TEST_F(WordsHeightKeys, EnterStopsAtTheBoundAndDeletingGoesOn) {
  const QString file = dir_.filePath(QStringLiteral("tall.txt"));
  kw::test::WriteFile(file, "top" + QByteArray(700'000, '\n'));
  Open(file);
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  QTextDocument& document = *editor.document();
  editor.setFocus();
  editor.SetSelStart(editor.GetTextLen());
  const int blocks = document.blockCount();
  for (int i = 0; i < 20; ++i) kw::test::QueueKey(&editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  kw::test::DeliverQueuedInput();
  // The load ends within a few lines of the bound (what comes in counts as twice a line's height
  // until measured): a few paragraphs more may come, no further.
  EXPECT_LE(document.blockCount(), blocks + 4);
  EXPECT_LT(kw::richedit::LayoutBottom(document), kw::richedit::kMostLayoutHeight + 100);

  // A break over a letter selected in a paragraph makes a paragraph too.
  const int full = document.blockCount();
  kw::test::QueueKey(&editor, Qt::Key_Home, Qt::ControlModifier);
  kw::test::QueueKey(&editor, Qt::Key_Right, Qt::ShiftModifier);
  kw::test::QueueKey(&editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  kw::test::QueueKey(&editor, Qt::Key_End, Qt::ControlModifier);
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(document.blockCount(), full);
  EXPECT_TRUE(document.firstBlock().text() == QStringLiteral("top"));

  const int before = document.blockCount();
  kw::test::QueueKey(&editor, Qt::Key_Backspace);
  kw::test::QueueKey(&editor, Qt::Key_Backspace);
  kw::test::DeliverQueuedInput();
  const int deleted = document.blockCount();
  EXPECT_LT(deleted, before);
  kw::test::QueueKey(&editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(document.blockCount(), deleted + 1);  // room again for a line
}

}  // namespace
