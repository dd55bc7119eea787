// The character map: its cells, the mouse, and inserting the chosen character into an editor.
#include "words/CharMap.h"
#include "words/CharMapFrm.h"

#include "platform/richedit/RichEdit.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/words/Beeps.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

namespace kw::words {
namespace {

TEST(TCharMap, CellsShareBordersAndSpareInPixelsGoToTheFirst) {
  TCharMap map;
  // Neighbours share a border line, so 25 columns of 14 need 25 * 14 + 1 = 351 pixels and 9 rows
  // of 22 need 199. The two spare pixels across go one each to columns 0 and 1, which puts the
  // left edges at 0, 15, 30 and 44; the one spare pixel down goes to row 0.
  map.resize(353, 200);  // cells 14 wide with two spare pixels, 22 high with one
  EXPECT_EQ(map.CellRect(0, 0), QRect(QPoint(0, 0), QPoint(15, 23)));
  EXPECT_EQ(map.CellRect(1, 0).left(), 15);
  EXPECT_EQ(map.CellRect(3, 1), QRect(QPoint(3 * 14 + 2, 23), QPoint(3 * 14 + 2 + 14, 23 + 22)));
  EXPECT_EQ(map.CellRect(24, 8).right(), 352);
  // A point on a shared border belongs to the later row.
  EXPECT_EQ(map.CellAt(QPoint(5, 23)), QPoint(0, 1));
  // A point outside the grid gives -1 for both column and row.
  EXPECT_EQ(map.CellAt(QPoint(400, 10)), QPoint(-1, -1));
}

TEST(TCharMap, MouseSelectsAndFollowsWhileHeld) {
  TCharMap map;
  // Exactly the size without spare pixels, so all the cells are equal.
  map.resize(351, 199);
  int changes = 0;
  map.OnCharChange = [&] { ++changes; };
  EXPECT_EQ(map.SelectedChar(), 32);
  QTest::mousePress(&map, Qt::LeftButton, {}, map.CellRect(2, 1).center());
  // Codes start at 32 and run along the rows: column 2 of row 1 is 32 + 25 + 2 = 59.
  EXPECT_EQ(map.SelectedChar(), 32 + 2 + 25);
  // Built by hand so that the event carries the left button as held, which is what makes the map
  // follow the mouse.
  QMouseEvent move(QEvent::MouseMove, map.CellRect(24, 8).center(), map.mapToGlobal(map.CellRect(24, 8).center()),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&map, &move);
  // The last cell is 32 + 8 * 25 + 24 = 256, one past the byte range, and it has no text.
  EXPECT_EQ(map.SelectedChar(), 256);
  EXPECT_EQ(map.SelectedText(), QString());  // the NUL cell
  QTest::mouseRelease(&map, Qt::LeftButton, {}, map.CellRect(24, 8).center());
  QMouseEvent after(QEvent::MouseMove, map.CellRect(0, 0).center(), map.mapToGlobal(map.CellRect(0, 0).center()),
                    Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(&map, &after);
  EXPECT_EQ(map.SelectedChar(), 256);
  // One change for the press and one for the drag; neither the release nor the move without a
  // button adds another.
  EXPECT_EQ(changes, 2);

  map.SetSelectedChar(0xE9);
  EXPECT_EQ(map.SelectedChar(), 0xE9);
  EXPECT_EQ(map.SelectedText(), QString(QChar(0xE9)));
  map.SetSelectedChar(0x80);
  EXPECT_EQ(map.SelectedText(), QString(QChar(0x20AC)));  // the euro sign of the ANSI code page
  map.SetSelectedChar(300);
  EXPECT_EQ(map.SelectedChar(), 0x80);
  // 241 is the highest code that can be set from code, though the mouse reached 256 above. A
  // refused value leaves the selection as it was.
  map.SetSelectedChar(241);
  EXPECT_EQ(map.SelectedChar(), 241);
  map.SetSelectedChar(242);
  EXPECT_EQ(map.SelectedChar(), 241) << "writes above 241 are ignored";
}

struct InsertCase {
  const char* name;
  int code;  // -1: leave the first cell
  const char* button;  // nullptr: double-click the cell
  QString expected;
};

void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

class CharMapInsert : public testing::TestWithParam<InsertCase> {};

// Selects the X in abXcd, opens the map and either presses a button or double-clicks a cell. The
// script's handler stands in for the user while the dialog is modal, so all the clicks happen
// inside it and the editor is checked after the call returns.
TEST_P(CharMapInsert, ReplacesTheSelectionAtTheCaret) {
  const InsertCase& c = GetParam();
  kw::richedit::TRichEdit editor;
  editor.SetText(QStringLiteral("abXcd"));
  editor.SetSelStart(2);
  editor.SetSelLength(1);
  kw::ui::TScriptedDialogs script;
  script.OnModal([&](QDialog& dialog) {
    auto* map = dialog.findChild<TCharMap*>("CharMap");
    EXPECT_EQ(dialog.findChild<QComboBox*>("CmBxCharset")->currentText(), "DEFAULT_CHARSET");
    if (c.code >= 0) map->SetSelectedChar(c.code);
    const int code = c.code >= 0 ? c.code : 32;
    // Turns a code back into its cell: 0x9C is 156, and 156 - 32 = 124 gives column 24 of row 4.
    const QPoint cell = map->CellRect((code - 32) % 25, (code - 32) / 25).center();
    if (c.button) QTest::mouseClick(dialog.findChild<QPushButton*>(c.button), Qt::LeftButton);
    else QTest::mouseDClick(map, Qt::LeftButton, {}, cell);
    return dialog.result();
  });
  ShowCharacterMap(editor, nullptr);
  EXPECT_EQ(editor.Text(), c.expected);
}

// The first case leaves the map untouched and still replaces the X, with the blank the map starts
// on. 0x9C comes out as U+0153, its character in Windows-1252 and not the control code of the same
// number.
INSTANTIATE_TEST_SUITE_P(
    Cells, CharMapInsert,
    testing::Values(InsertCase{"FirstCellIsABlank", -1, "BtnOK", QStringLiteral("ab cd")},
                    InsertCase{"Eacute", 0xE9, "BtnOK", QStringLiteral("ab\u00E9cd")},
                    InsertCase{"DoubleClickInserts", 0x9C, nullptr, QStringLiteral("ab\u0153cd")},
                    InsertCase{"CancelInsertsNothing", 0x41, "BtnCancel", QStringLiteral("abXcd")}),
    [](const auto& info) { return std::string(info.param.name); });

// In a full document the character chosen goes in only over a selection; with none, nothing goes
// in, the document stays unmodified, and a beep says so, as for a typed key.
TEST(CharMapFull, InsertsOverASelectionAndBeepsWhenNothingGoesIn) {
  kw::richedit::TRichEdit editor;
  editor.SetText(QStringLiteral("abcd"));
  // The limit equals the present length, so the document is full and only a replacement can fit.
  editor.SetMaxLength(editor.GetTextLen());
  kw::ui::TScriptedDialogs script;
  const auto chooseEacute = [](QDialog& dialog) {
    dialog.findChild<TCharMap*>("CharMap")->SetSelectedChar(0xE9);
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
    return dialog.result();
  };
  for (const int selected : {0, 1}) {
    // Cleared on each turn, so that Modified afterwards tells only what the insertion did.
    editor.SetModified(false);
    editor.SetSelStart(2);
    editor.SetSelLength(selected);
    const int beeps = kw::test::Beeps();
    script.OnModal(chooseEacute);
    ShowCharacterMap(editor, nullptr);
    // With one character selected the c gives way to the new one; with none the text stays as it
    // was.
    EXPECT_EQ(editor.Text(), selected ? QStringLiteral("ab\u00E9d") : QStringLiteral("abcd")) << selected;
    EXPECT_EQ(editor.Modified(), selected == 1);
    EXPECT_EQ(kw::test::Beeps() - beeps, selected ? 0 : 1);
    editor.SetText(QStringLiteral("abcd"));
  }
}

// A double click on the cell 0xC0 after picking a set inserts that set's character there.
struct CharsetCase {
  const char* entry;
  QString expected;  // empty: a lead byte, nothing of its own
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.entry; }

class CharMapCharset : public testing::TestWithParam<CharsetCase> {};

// Uses the form without running it as a dialog. A position set from code does not emit activated,
// so the signal is sent by hand to make the map change its set.
TEST_P(CharMapCharset, InsertsTheSetsOwnCharacter) {
  const CharsetCase& c = GetParam();
  kw::richedit::TRichEdit editor;
  editor.SetText(QStringLiteral("ab"));
  editor.SetSelStart(1);
  TCharMapForm form(editor, nullptr);
  auto* sets = form.findChild<QComboBox*>("CmBxCharset");
  const int index = sets->findText(QString::fromLatin1(c.entry));
  ASSERT_GE(index, 0);
  sets->setCurrentIndex(index);
  emit sets->activated(index);
  TCharMap* map = form.CharMap;
  // 0xC0 is 192, and 192 - 32 = 160 gives column 10 of row 6.
  const int code = 0xC0;
  QTest::mouseDClick(map, Qt::LeftButton, {}, map->CellRect((code - 32) % 25, (code - 32) / 25).center());
  EXPECT_EQ(map->SelectedChar(), code);
  EXPECT_EQ(map->SelectedText(), c.expected);
  EXPECT_EQ(editor.Text(), "a" + c.expected + "b");
}

// The same byte reads differently in each set. In Big5, GB2312, Hangeul and Johab it only opens a
// two-byte character, so the text is empty and the editor keeps its "ab"; in Shift-JIS it is a
// halfwidth katakana of its own.
INSTANTIATE_TEST_SUITE_P(
    Sets, CharMapCharset,
    testing::Values(CharsetCase{"ANSI_CHARSET", QStringLiteral("À")}, CharsetCase{"DEFAULT_CHARSET", QStringLiteral("À")},
                    CharsetCase{"ARABIC_CHARSET", QStringLiteral("ہ")}, CharsetCase{"BALTIC_CHARSET", QStringLiteral("Ą")},
                    CharsetCase{"CHINESEBIG5_CHARSET", {}}, CharsetCase{"EASTEUROPE_CHARSET", QStringLiteral("Ŕ")},
                    CharsetCase{"GB2312_CHARSET", {}}, CharsetCase{"GREEK_CHARSET", QStringLiteral("ΐ")},
                    CharsetCase{"HANGEUL_CHARSET", {}}, CharsetCase{"HEBREW_CHARSET", QStringLiteral("ְ")},
                    CharsetCase{"JOHAB_CHARSET", {}}, CharsetCase{"MAC_CHARSET", QStringLiteral("¿")},
                    CharsetCase{"OEM_CHARSET", QStringLiteral("└")}, CharsetCase{"RUSSIAN_CHARSET", QStringLiteral("А")},
                    CharsetCase{"SHIFTJIS_CHARSET", QStringLiteral("ﾀ")}, CharsetCase{"SYMBOL_CHARSET", QStringLiteral("ℵ")},
                    CharsetCase{"THAI_CHARSET", QStringLiteral("ภ")}, CharsetCase{"TURKISH_CHARSET", QStringLiteral("À")}),
    [](const auto& info) { return std::string(info.param.entry); });

TEST(TCharMap, ControlCodesAndSymbolLettersOfTheSets) {
  TCharMap map;
  map.SetSelectedChar(0x81);  // no character in Windows-1252
  EXPECT_EQ(map.SelectedText(), QString());
  // 2 is the Windows number of SYMBOL_CHARSET and 204, further down, that of RUSSIAN_CHARSET. The
  // code is set anew after each change of set, and the text must follow the set in force.
  map.SetFontCharset(2);
  map.SetSelectedChar('a');
  EXPECT_EQ(map.SelectedText(), QStringLiteral("α"));  // the Symbol font's alpha
  map.SetFontCharset(204);
  map.SetSelectedChar(0xEF);
  EXPECT_EQ(map.SelectedText(), QStringLiteral("п"));
}

TEST(TCharMapForm, TheLastCellInsertsNothingAndCharsetsAreKept) {
  kw::richedit::TRichEdit editor;
  editor.SetText(QStringLiteral("ab"));
  editor.SetSelStart(1);
  TCharMapForm form(editor, nullptr);
  auto* sets = form.findChild<QComboBox*>("CmBxCharset");
  ASSERT_EQ(sets->count(), 18);
  sets->setCurrentIndex(13);
  emit sets->activated(13);
  EXPECT_EQ(form.CharMap->FontCharset(), 204);  // RUSSIAN_CHARSET
  // Column 24 of row 8 is the cell without text. OK then inserts nothing, yet the form still
  // closes with mrOk.
  form.CharMap->SelectCell(24, 8);
  QTest::mouseClick(form.BtnOK, Qt::LeftButton);
  EXPECT_EQ(editor.Text(), "ab");
  EXPECT_EQ(form.result(), kw::ui::mrOk);
}

}  // namespace
}  // namespace kw::words
