#pragma once
// THztNumericEdit: a one-line edit for a number with a fixed count of decimals (0 to 9). Its text is
// always a number in the display format ("0.00" for 2 decimals: ASCII digits and "-" in every
// locale, the locale's decimal separator; digits of another script typed are taken as these):
// digits typed in the integer part are inserted, digits in the decimals overwrite, the decimal
// separator jumps into the decimals, the minus sign toggles (only while MinValue is below 0), and
// Backspace and Delete keep the text a number. A key that would make the number unreadable (past
// the largest double) or, with a negative MinValue, take it below MinValue is refused silently.
// OnChange fires on every change of the text (not while the change event is suppressed; a
// selection deleted quietly by a key, a cut or a paste is reported once the text has settled),
// OnValidChange on every change within MinValue..MaxValue;
// leaving the control with a value outside a range (MinValue != MaxValue) fires OnInvalidEntry and
// keeps the text. Every way in (keys, the context menu, middle-click, drops, input methods) types
// its text through the same key rules; every way out deletes through them. Reading the value of a
// text that is not a number (set directly) throws EConvertError; an empty one takes a first digit.

#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <functional>

#include "controls/adblist.h"  // TAlignment

namespace kw::controls {

// The locale's decimal separator as the edit's text (and what shows beside it) holds it.
QChar LocaleSeparator();

class THztNumericEdit : public QLineEdit {
 public:
  explicit THztNumericEdit(QWidget* parent = nullptr);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  int Decimals() const { return decimals_; }
  void SetDecimals(int decimals);  // clamped to 0..9; the value is shown again without OnChange
  double MinValue() const { return minValue_; }
  void SetMinValue(double value) { minValue_ = value; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double value) { maxValue_ = value; }
  QString Version() const { return QStringLiteral("1.00.08"); }
  void SetVersion(const QString&) {}
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool on) { autoSelect_ = on; }

  double Value() const { return AsFloat(); }
  void SetValue(double value);
  long double AsFloat() const;
  double AsCurrency() const;  // four fixed decimals
  void SetAsCurrency(double value);
  int AsInteger() const;      // truncated toward zero
  void SetAsInteger(int value);

  std::function<void(QObject* sender)> OnChange, OnValidChange, OnInvalidEntry, OnExit;
  std::function<void(QObject* sender, QChar& key)> OnKeyPress;

  // The editing steps, also used by cut and paste; `position` is 1-based.
  void DeleteChar(int position, bool backspace);
  void DeleteSelection();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // Keys that only move the caret or the selection, or copy, pass to the line edit.
  static bool MovesOnly(QKeyEvent* event);
  // Keys that delete a stretch of text (the selection or one made for them) through DeleteSelection.
  bool DeleteKey(QKeyEvent* event);
  void DeleteSelectionReported();
  // Tells the owner of a change that ended with a text no OnChange has shown it, once, at its end.
  class TChangeReport;
  void Type(const QString& text);
  void KeyPress(QChar key);
  static QChar PlainKey(QChar key);
  void Change();
  void ReplaceText(const QString& text, int caret);
  void Cut();
  void Paste(QClipboard::Mode mode = QClipboard::Clipboard);
  QString Format(double value) const;
  // True when `text` reads as a finite number, not below a negative MinValue.
  bool Acceptable(const QString& text) const;
  // The number in `text`, read with the locale's decimal separator; `ok` tells whether it is one.
  long double Read(const QString& text, bool* ok) const;
  QChar DecimalSeparator() const { return separator_; }

  QChar separator_;
  TAlignment alignment_ = taRightJustify;
  int decimals_ = 2;
  bool formatBuilt_ = false;
  double minValue_ = 0, maxValue_ = 0;
  bool autoSelect_ = true;
  int suppressChange_ = 0;
  QString reportedText_;  // the text the last OnChange saw
};

}  // namespace kw::controls
