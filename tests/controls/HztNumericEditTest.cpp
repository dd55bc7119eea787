/*
 * Drives THztNumericEdit through keys, clipboard, context menu, drag and drop, input method and
 * its setters, and checks that the text still reads as a number after the user's input. Table rows
 * feed the parameterized tests: RunKeys replays a row of keys, and a second table chooses the way
 * in for each row. Plain tests cover the setters, the accessors and the owner's callbacks. The
 * clipboard and the default locale belong to the whole process, so a row that pastes sets the
 * clipboard first, and the locale fixture puts back the locale it found. The rows with a "."
 * separator count on that.
 */
#include "controls/HztNumericEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/core/Exception.h"

namespace kw::controls {
namespace {

// A row: the control's text, decimals and minimum, the caret (and a selection length), what is
// typed ("\b" Backspace, "\x7f" Delete, "\x16" paste of `clipboard`), and the text and caret after.
struct KeyCase {
  const char* name;
  const char* start;
  int decimals;
  // With 0 the minus key is refused; a negative minimum lets it toggle the sign.
  double minValue;
  int caret;
  int selection;
  const char* keys;
  // nullptr leaves the clipboard as an earlier row left it, so a row that sends "\x16" must give a
  // text here.
  const char* clipboard;
  const char* text;
  int caretAfter;
};

class NumericEditKeys : public ::testing::TestWithParam<KeyCase> {};

// Sets the row's start and sends its keys ("\x18" is Ctrl+X).
void RunKeys(THztNumericEdit& edit, const KeyCase& c) {
  // The decimals come before the text because SetDecimals reformats what the control holds; set
  // afterwards, it could change the row's start text.
  edit.SetDecimals(c.decimals);
  edit.SetMinValue(c.minValue);
  edit.setText(QString::fromLatin1(c.start));
  edit.setCursorPosition(c.caret);
  // The selection comes after the caret, since setCursorPosition drops a selection. Caret 1 and
  // selection 2 in "123.45" select "23".
  if (c.selection) edit.setSelection(c.caret, c.selection);
  if (c.clipboard) QApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
  for (const char* key = c.keys; *key; ++key) {
    switch (*key) {
      case '\b': QTest::keyClick(&edit, Qt::Key_Backspace); break;
      case '\x7f': QTest::keyClick(&edit, Qt::Key_Delete); break;
      case '\x16': QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier); break;
      case '\x18': QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier); break;
      default: QTest::keyClick(&edit, *key);
    }
  }
}

TEST_P(NumericEditKeys, KeepTheTextANumber) {
  const KeyCase& c = GetParam();
  THztNumericEdit edit;
  RunKeys(edit, c);
  EXPECT_EQ(edit.text(), QString::fromLatin1(c.text));
  // The caret is checked too because it decides what the next key does: a digit before the
  // separator is inserted, one after it overwrites.
  EXPECT_EQ(edit.cursorPosition(), c.caretAfter);
}

// A selection deleted quietly and then nothing typed in its place (a refused key, a paste of
// letters, a cut) still changes the number: the owner's OnChange must see the text it ends with.
TEST(NumericEdit, TheOwnerSeesEveryTextTheEditEndsWith) {
  // The rows share KeyCase with the table below, but this test does not compare caretAfter.
  const KeyCase cases[] = {
      {"ZeroRefusedAtTheStartAfterTheSelection", "123.45", 2, 0, 0, 2, "0", nullptr, "3.45", 0},
      {"CutOfASelection", "123.45", 2, 0, 1, 2, "\x18", nullptr, "1.45", 1},
      {"PasteOfNoDigitOverASelection", "123.45", 2, 0, 1, 2, "\x16", "abc", "1.45", 1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    THztNumericEdit edit;
    // A text no row can end with, so a control that never calls OnChange fails the comparison.
    QString seen = QStringLiteral("(none)");
    // Each call overwrites seen, so what counts is the last text reported. A call made before the
    // selection was deleted, with none after it, leaves an older text here and fails.
    edit.OnChange = [&](QObject*) { seen = edit.text(); };
    RunKeys(edit, c);
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.text));
    EXPECT_EQ(seen, edit.text());
  }
}

// The largest number of nines that still reads as a double, and more than that to paste.
const std::string kLargest = std::string(308, '9') + ".00";
// The rows below keep c_str() pointers into this string and kLargest, so both must be defined
// above the table: objects in one source file are initialized in the order of their definitions.
// 309 nines already exceed the largest double, about 1.8e308, so a paste of 400 has to stop at
// 308.
const std::string kTooMany = std::string(400, '9');

// PasteTypesEachCharacter traced: in "0.00" the 1 replaces the zero, "a" is dropped, 2 is inserted
// for "12.00", "." moves the caret to 3, and 5 overwrites the first decimal, giving "12.50" with
// the caret at 4. Deleting a decimal keeps their count: Backspace at the end of "12.34" pulls a
// zero in from the right, giving "12.30". Deleting the last whole digit leaves a 0 in its place.
const KeyCase kKeyCases[] = {
    {"DigitsReplaceTheLeadingZeroThenInsert", "0.00", 2, 0, 0, 0, "53", nullptr, "53.00", 2},
    {"NoDigitAtTheEnd", "53.25", 2, 0, 5, 0, "7", nullptr, "53.25", 5},
    {"SeparatorJumpsIntoTheDecimals", "53.25", 2, 0, 1, 0, ".", nullptr, "53.25", 3},
    {"DigitInTheDecimalsOverwrites", "53.25", 2, 0, 1, 0, ".9", nullptr, "53.95", 4},
    {"NoLeadingZero", "5.00", 2, 0, 0, 0, "0", nullptr, "5.00", 0},
    {"MinusRefusedWithoutANegativeMinimum", "0.00", 2, 0, 0, 0, "-", nullptr, "0.00", 0},
    {"MinusTogglesWithANegativeMinimum", "0.00", 2, -100, 0, 0, "-4", nullptr, "-4.00", 2},
    {"MinusTwiceRemovesIt", "7.00", 2, -100, 1, 0, "--", nullptr, "7.00", 1},
    {"NoDecimalsNegative", "-0", 0, -100, 1, 0, "53", nullptr, "-53", 3},
    {"NoDecimalsSeparatorDropped", "12", 0, 0, 2, 0, ".", nullptr, "12", 2},
    {"LettersDropped", "1.00", 2, 0, 1, 0, "ab", nullptr, "1.00", 1},
    {"BackspaceInTheDecimalsShiftsThem", "12.34", 2, 0, 5, 0, "\b", nullptr, "12.30", 4},
    {"BackspaceAfterTheSeparatorSkipsIt", "12.34", 2, 0, 3, 0, "\b", nullptr, "12.34", 2},
    {"BackspaceOnTheOnlyDigit", "5.00", 2, 0, 1, 0, "\b", nullptr, "0.00", 1},
    {"BackspaceOnTheOnlyDigitOfANegative", "-5.00", 2, -9, 2, 0, "\b", nullptr, "-0.00", 1},
    {"DeleteBeforeTheSeparatorSkipsIt", "12.34", 2, 0, 2, 0, "\x7f", nullptr, "12.34", 3},
    {"DeleteAtTheEndDoesNothing", "12.34", 2, 0, 5, 0, "\x7f", nullptr, "12.34", 5},
    {"BackspaceOnASelection", "123.45", 2, 0, 1, 2, "\b", nullptr, "1.45", 1},
    {"DeleteOnASelection", "123.45", 2, 0, 1, 2, "\x7f", nullptr, "1.45", 1},
    {"DeletingEverythingLeavesZero", "12.34", 2, 0, 0, 5, "\b", nullptr, "0.00", 1},
    {"TypingReplacesASelection", "123.45", 2, 0, 0, 3, "9", nullptr, "9.45", 1},
    {"PasteTypesEachCharacter", "0.00", 2, 0, 0, 0, "\x16", "1a2.5", "12.50", 4},
    {"DigitPastTheLargestNumberRefused", kLargest.c_str(), 2, 0, 0, 0, "9", nullptr, kLargest.c_str(), 0},
    {"PasteStopsAtTheLargestNumber", "0.00", 2, 0, 0, 0, "\x16", kTooMany.c_str(), kLargest.c_str(), 308},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Typing, NumericEditKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every way text gets into or out of the control keeps it a number.
enum class Way { ContextMenu, Drop, InputMethod, Keys };

// There is no column for decimals or minimum: the rows run with the control's defaults, two
// decimals and no negative minimum.
struct EntryCase {
  const char* name;
  Way way;
  const char* start;
  int caret;
  int selection;
  const char* input;  // the menu entry, the dropped or composed text, or the keys
  // Read for Way::Keys only; the other ways ignore it.
  Qt::KeyboardModifiers modifiers;
  const char* clipboard;
  const char* text;
};

class NumericEditEntry : public ::testing::TestWithParam<EntryCase> {};

// Opens the context menu as a right click does and clicks the entry `caption` in it.
void ChooseFromContextMenu(THztNumericEdit& edit, const QString& caption) {
  bool chosen = false;
  // Queued before the event is sent, because the menu runs its own event loop inside sendEvent and
  // the timer fires there. The check of chosen right after sendEvent depends on that.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions()) {
      // An action's text can carry a mnemonic and a shortcut: "&Paste\tCtrl+V" is cut at the tab
      // and loses its "&" to become "Paste". Separators have an empty text and match no caption.
      if (action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) != caption) continue;
      // A real click, not a call of the action, so the menu closes itself as it does for a user.
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      chosen = true;
    }
    // Without an entry to click nothing else would close the menu, and sendEvent would not return.
    if (!chosen) menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&edit, &event);
  EXPECT_TRUE(chosen) << "no menu entry " << caption.toStdString();
}

// Sends enter, move and drop in the order of a real drag, straight to the control. The events hold
// only a pointer to the mime data, so it must outlive all three.
void Drop(THztNumericEdit& edit, const QString& text) {
  QMimeData data;
  data.setText(text);
  const QPointF at(2, edit.height() / 2.0);  // before the first character
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&edit, &enter);
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&edit, &move);
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&edit, &drop);
}

TEST_P(NumericEditEntry, KeepsTheTextANumber) {
  const EntryCase& c = GetParam();
  QWidget window;
  auto* edit = new THztNumericEdit(&window);
  // Keeps the text at the left edge, where Drop aims with x = 2.
  edit->SetAlignment(taLeftJustify);
  window.show();
  // The popup menu and the drop position need a window that is really on screen, so the row stops
  // here without one.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  edit->setText(QString::fromUtf8(c.start));
  edit->setCursorPosition(c.caret);
  if (c.selection) edit->setSelection(c.caret, c.selection);
  // Set for every row, even to an empty text, so that nothing left by an earlier row can be
  // pasted.
  QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
  const QString input = QString::fromUtf8(c.input);
  switch (c.way) {
    case Way::ContextMenu: ChooseFromContextMenu(*edit, input); break;
    case Way::Drop: Drop(*edit, input); break;
    case Way::InputMethod: {
      // The composing text is empty: only the committed string reaches the control, as when a
      // composition ends.
      QInputMethodEvent event(QString(), {});
      event.setCommitString(input);
      QApplication::sendEvent(edit, &event);
      break;
    }
    case Way::Keys:
      for (QChar key : input) {
        // For letters and digits a Qt key code equals the upper-case character, so "U" gives Key_U
        // and "7" gives Key_7. Backspace has a code of its own and is mapped separately.
        const int code = key == QLatin1Char('\b') ? int(Qt::Key_Backspace) : key.toUpper().unicode();
        QTest::keyClick(edit, Qt::Key(code), c.modifiers);
      }
      break;
  }
  EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
}

// Input is filtered character by character in every way: "xyz1" dropped before "0.00" loses its
// letters, and the 1 replaces the zero for "1.00". Removing a whole number, as Ctrl+Backspace does
// after "125", leaves "0.00". The last row starts from an empty text, which setText allows, and
// the first digit brings the decimals back.
const EntryCase kEntryCases[] = {
    {"MenuPasteTypesEachCharacter", Way::ContextMenu, "0.00", 0, 0, "Paste", {}, "abc1a2.5", "12.50"},
    {"MenuPasteReplacesTheSelection", Way::ContextMenu, "123.45", 0, 3, "Paste", {}, "x7", "7.45"},
    {"MenuDeleteKeepsANumber", Way::ContextMenu, "123.45", 1, 2, "Delete", {}, "", "1.45"},
    {"MenuDeleteOfEverythingLeavesZero", Way::ContextMenu, "25.00", 0, 5, "Delete", {}, "", "0.00"},
    {"MenuCutKeepsANumber", Way::ContextMenu, "123.45", 1, 2, "Cut", {}, "", "1.45"},
    {"DropTypesEachCharacter", Way::Drop, "0.00", 0, 0, "xyz1", {}, "", "1.00"},
    {"DropOfLettersChangesNothing", Way::Drop, "3.00", 0, 0, "abc", {}, "", "3.00"},
    {"ComposedTextTypesEachCharacter", Way::InputMethod, "0.00", 0, 0, "é1", {}, "", "1.00"},
    {"DeleteLineLeavesZero", Way::Keys, "25.00", 2, 0, "U", Qt::ControlModifier, "", "0.00"},
    {"DeleteWordBeforeLeavesANumber", Way::Keys, "125.00", 3, 0, "\b", Qt::ControlModifier, "", "0.00"},
    {"AnEmptyTextTakesAFirstDigit", Way::Keys, "", 0, 0, "7", {}, "", "7.00"},
};

INSTANTIATE_TEST_SUITE_P(Entry, NumericEditEntry, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Locales whose own digits are not ASCII or whose minus is U+2212: the text keeps ASCII digits and
// "-" there too, with the locale's decimal separator, so the key rules and the value agree.
struct LocaleCase {
  const char* name;
  // Read as UTF-8, since the separator U+066B does not exist in Latin-1.
  const char* separator;
};

// Typed as a keyboard of that script types: QTest's own helpers keep only Latin-1.
void TypeText(QWidget& widget, const QString& text) {
  for (QChar c : text) {
    // The key code is unknown on purpose: only the event's text tells the control what was typed.
    // Each event carries one UTF-16 unit.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&widget, &press);
  }
}

class NumericEditLocale : public ::testing::TestWithParam<LocaleCase> {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().name))); }
  void TearDown() override { QLocale::setDefault(before_); }

 private:
  // Default-constructed, it copies the default locale when the fixture is built, which is before
  // SetUp replaces it.
  const QLocale before_;
};

TEST_P(NumericEditLocale, KeysAndValueAgree) {
  const QString sep = QString::fromUtf8(GetParam().separator);
  // Every expected text below is built from sep, so the test stops here if Qt's data for the
  // locale has another separator.
  ASSERT_EQ(QLocale().decimalPoint(), sep) << "the locale under test";
  THztNumericEdit edit;
  EXPECT_EQ(edit.text(), QStringLiteral("0") + sep + QStringLiteral("00"));
  edit.setCursorPosition(0);
  TypeText(edit, QStringLiteral("53"));
  EXPECT_EQ(edit.text(), QStringLiteral("53") + sep + QStringLiteral("00"));
  EXPECT_DOUBLE_EQ(edit.Value(), 53);
  // The caret stands after "53", the separator moves it into the decimals, and 7 overwrites the
  // first zero: 53.70.
  TypeText(edit, sep + QStringLiteral("7"));
  EXPECT_DOUBLE_EQ(edit.Value(), 53.7);
  // Digits of the locale's own script, typed or pasted, stand for the same digits.
  edit.SetValue(0);
  // Back at the start, so the first digit replaces the zero instead of being refused at the end.
  edit.setCursorPosition(0);
  TypeText(edit, QString::fromUtf8("\u06f2\u0665"));  // Persian 2, Arabic 5
  EXPECT_EQ(edit.text(), QStringLiteral("25") + sep + QStringLiteral("00"));
  // A negative value shows "-", and the minus key, or U+2212, takes it away again.
  edit.SetMinValue(-100);
  // SetValue takes a value outside the range as well; the negative minimum is there for the minus
  // keys typed below.
  edit.SetValue(-2.5);
  EXPECT_EQ(edit.text(), QStringLiteral("-2") + sep + QStringLiteral("50"));
  edit.setCursorPosition(1);
  TypeText(edit, QStringLiteral("-"));
  EXPECT_EQ(edit.text(), QStringLiteral("2") + sep + QStringLiteral("50"));
  // The sign is off by now, so this one puts it back: 2.50 becomes -2.50.
  TypeText(edit, QString(QChar(0x2212)));
  EXPECT_DOUBLE_EQ(edit.Value(), -2.5);
  // A value that rounds to zero shows as zero, without a sign; one that does not keeps it.
  edit.SetValue(-0.004);
  EXPECT_EQ(edit.text(), QStringLiteral("0") + sep + QStringLiteral("00"));
  // At two decimals -0.006 rounds to -0.01, while -0.004 above rounds to zero.
  edit.SetValue(-0.006);
  EXPECT_EQ(edit.text(), QStringLiteral("-0") + sep + QStringLiteral("01"));
  edit.SetAsCurrency(-0.0001);
  EXPECT_EQ(edit.text(), QStringLiteral("0") + sep + QStringLiteral("00"));
  edit.SetDecimals(0);
  // The sign is judged after rounding to the current decimals: with none, -0.4 shows as "0".
  edit.SetValue(-0.4);
  EXPECT_EQ(edit.text(), QStringLiteral("0"));
  edit.SetDecimals(2);
  edit.setText(QStringLiteral("2.5"));  // a point is not this locale's separator
  // Where the separator is a point, "2.5" is a valid number and there is nothing to refuse.
  if (sep != QStringLiteral(".")) {
    EXPECT_THROW((void)edit.Value(), EConvertError);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, NumericEditLocale,
                         ::testing::Values(LocaleCase{"fa_IR", "\u066b"}, LocaleCase{"ar_EG", "\u066b"},
                                           LocaleCase{"sv_SE", ","}, LocaleCase{"de_DE", ","}, LocaleCase{"en_US", "."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumericEdit, DecimalsAreClampedAndReformatTheValueWithoutOnChange) {
  THztNumericEdit edit;
  EXPECT_EQ(edit.text(), QStringLiteral("0.00"));
  EXPECT_EQ(edit.width(), 73);
  int changes = 0, validChanges = 0;
  edit.OnChange = [&](QObject*) { ++changes; };
  edit.OnValidChange = [&](QObject*) { ++validChanges; };
  edit.SetValue(12.5);
  EXPECT_EQ(edit.text(), QStringLiteral("12.50"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(validChanges, 0) << "outside the default range 0..0";
  edit.SetValue(12.5);
  EXPECT_EQ(changes, 1) << "the same value changes nothing";
  edit.SetDecimals(3);
  EXPECT_EQ(edit.text(), QStringLiteral("12.500"));
  EXPECT_EQ(changes, 1);
  // Decimals are held to 0..9: 12 becomes 9 and -1 becomes 0.
  edit.SetDecimals(12);
  EXPECT_EQ(edit.Decimals(), 9);
  edit.SetDecimals(-1);
  EXPECT_EQ(edit.Decimals(), 0);
  // A half rounds away from zero: 12.5 becomes 13, where rounding to even would give 12.
  EXPECT_EQ(edit.text(), QStringLiteral("13"));
  // The range is now 0..100, so 7 is the first change inside it. The count of exactly 1 also shows
  // that neither SetDecimals nor SetMaxValue calls OnValidChange.
  edit.SetMaxValue(100);
  edit.SetAsInteger(7);
  EXPECT_EQ(validChanges, 1);
}

TEST(NumericEdit, AccessorsConvertTheTextAndRefuseANonNumber) {
  THztNumericEdit edit;
  edit.SetValue(-2.5);
  EXPECT_EQ(edit.text(), QStringLiteral("-2.50"));
  edit.SetAsCurrency(1234.5678);
  EXPECT_EQ(edit.text(), QStringLiteral("1234.57"));
  // The value is read back from the text, so the digits lost in rounding 1234.5678 stay lost.
  EXPECT_DOUBLE_EQ(edit.AsCurrency(), 1234.57);
  edit.setText(QStringLiteral("-7.90"));
  // The fraction is cut off toward zero; rounding or flooring would give -8.
  EXPECT_EQ(edit.AsInteger(), -7);
  edit.setText(QStringLiteral("999999999999999.00"));  // beyond the integer range: the nearest integer
  EXPECT_EQ(edit.AsInteger(), std::numeric_limits<int>::max());
  edit.setText(QStringLiteral("-999999999999999.00"));
  EXPECT_EQ(edit.AsInteger(), std::numeric_limits<int>::min());
  edit.setText(QStringLiteral("-7.90"));
  EXPECT_DOUBLE_EQ(static_cast<double>(edit.AsFloat()), -7.9);
  edit.setText(QStringLiteral("abc"));
  // Caught by hand rather than with EXPECT_THROW, because the message must quote the refused text.
  try {
    (void)edit.Value();
    FAIL() << "no conversion error";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("'abc' is not a valid floating point value"));
  }
}

TEST(NumericEdit, LeavingOutsideTheRangeTellsTheOwnerAndKeepsTheText) {
  QWidget window;
  auto* edit = new THztNumericEdit(&window);
  auto* other = new QLineEdit(&window);
  other->move(0, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Focus events go only to widgets of the active window; without this, moving the focus would not
  // make the control check its entry.
  QApplication::setActiveWindow(&window);
  int invalid = 0;
  edit->OnInvalidEntry = [&](QObject*) { ++invalid; };
  edit->setFocus();
  edit->SetValue(60);
  other->setFocus();
  EXPECT_EQ(invalid, 0) << "no range: no check";
  edit->SetMinValue(1);
  edit->SetMaxValue(50);
  // The new range by itself reports nothing; the check runs when the focus leaves, so the control
  // must have the focus again first.
  edit->setFocus();
  other->setFocus();
  EXPECT_EQ(invalid, 1);
  EXPECT_EQ(edit->text(), QStringLiteral("60.00"));
  edit->setFocus();
  // An empty text has no value to compare with 1..50, and leaving it still counts as an invalid
  // entry.
  edit->setText(QString());  // by code: no number at all
  other->setFocus();
  EXPECT_EQ(invalid, 2);
}

}  // namespace
}  // namespace kw::controls
