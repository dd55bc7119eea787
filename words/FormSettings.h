#pragma once
// Keeps a window's position and the values of its controls in the current user's registry:
// a key with the subkeys "Position" (Left, Top, Width, Height, WindowState) and "Values" (one
// string per control, named after it). Every value is a string.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

class QWidget;

namespace kw::words {

// A font dialog placed on a window: the font it shows and the one chosen.
class TFontDialog : public QObject {
  Q_OBJECT
 public:
  explicit TFontDialog(QObject* owner) : QObject(owner) {}
  QFont Font;
  QColor Color = Qt::black;
  // Shows the platform's font dialog on Font; true on OK.
  bool Execute();
};

enum TSaveValOpt { svEdit = 1, svMemo = 2, svCheckBox = 4, svRadioButton = 8, svListBox = 16, svComboBox = 32, svFontDialog = 64 };
using TSaveValSet = int;

class TFormSettings : public QObject {
  Q_OBJECT
 public:
  explicit TFormSettings(QWidget* owner);

  bool SavePosition = true;
  bool SaveValues = false;
  bool LoadValues = false;
  TSaveValSet SaveValueOptions = svEdit | svMemo | svCheckBox | svRadioButton | svListBox | svComboBox | svFontDialog;
  // Empty: "Software\<application title>\<owner's name>".
  QString KeyName() const;
  void SetKeyName(const QString& key) { FKeyName = key; }
  // Whose controls are handled; none: the owner window.
  QWidget* RootControl = nullptr;

  void Loaded() { LoadSettings(); }
  void LoadSettings();
  // Throws std::runtime_error when the registry cannot be written.
  void SaveSettings();

  // A stored whole number: decimal, or hexadecimal after "0x"; anything else gives `fallback`.
  static int ParseInteger(const QString& text, int fallback);

 private:
  QWidget& Owner() const;
  QWidget& Root() const;
  QString FKeyName;
};

}  // namespace kw::words
