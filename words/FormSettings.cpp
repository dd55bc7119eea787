/*
 * Stores a window's place and size, and the contents of its named controls, as strings in the
 * registry, and puts them back. Loading goes through ValueReader, which answers with the present
 * value when nothing usable is stored; saving goes through ValueWriter, which throws when its key
 * cannot be opened. Both directions walk the same component list and use object names as value
 * names, so names must be set before a load and stay the same between runs. Position and values
 * are switched separately, and font dialogs come after the other controls.
 */
#include "words/FormSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

#include "platform/registry/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Placement.h"

namespace kw::words {

namespace {

using kw::registry::TRegistry;

// The platform's colour number: red in the low byte.
int ColorNumber(const QColor& color) { return color.red() | color.green() << 8 | color.blue() << 16; }
// The inverse of ColorNumber, one byte per channel: 16711680 is 0xFF0000 and gives pure blue, 255
// gives pure red. Bits above the low 24 are ignored, and alpha is not carried either way.
QColor FromColorNumber(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

// The handled components of the root: named ones that are not the toolkit's own parts.
QList<QObject*> Components(QWidget& root) {
  // The search goes through all descendants, not just direct children, and is not limited to
  // widgets, so a TFontDialog owned by the window is found too. Two objects with the same name
  // would share one stored value, and the one saved later would win.
  QList<QObject*> result;
  for (QObject* child : root.findChildren<QObject*>()) {
    const QString name = child->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) result.append(child);
  }
  return result;
}

// Reads the strings under one key. When the key cannot be opened each read returns its fallback,
// so callers need no check of their own.
class ValueReader {
 public:
  explicit ValueReader(const QString& key) { FOpen = FRegistry.OpenKeyReadOnly(key); }
  QString String(const QString& name, const QString& fallback) const {
    return FOpen && FRegistry.ValueExists(name) ? FRegistry.ReadString(name) : fallback;
  }
  bool Has(const QString& name) const { return FOpen && FRegistry.ValueExists(name); }
  int Integer(const QString& name, int fallback) const {
    return FOpen && FRegistry.ValueExists(name) ? TFormSettings::ParseInteger(FRegistry.ReadString(name), fallback)
                                                : fallback;
  }
  bool Flag(const QString& name, bool fallback) const { return Integer(name, fallback ? 1 : 0) != 0; }

 private:
  TRegistry FRegistry;
  bool FOpen = false;
};

class ValueWriter {
 public:
  explicit ValueWriter(const QString& key) {
    if (!FRegistry.OpenKey(key, true)) throw std::runtime_error(("Cannot write the registry key " + key).toStdString());
  }
  void String(const QString& name, const QString& value) { FRegistry.WriteString(name, value); }
  void Integer(const QString& name, int value) { String(name, QString::number(value)); }
  void Flag(const QString& name, bool value) { String(name, value ? QStringLiteral("1") : QStringLiteral("0")); }

 private:
  TRegistry FRegistry;
};

}  // namespace

bool TFontDialog::Execute() { return kw::ui::Dialogs().ChooseFont(Font, Color); }

TFormSettings::TFormSettings(QWidget* owner) : QObject(owner) {}

// The cast holds because the constructor takes a QWidget as parent; giving this object another
// kind of parent later would break it.
QWidget& TFormSettings::Owner() const { return *static_cast<QWidget*>(parent()); }
QWidget& TFormSettings::Root() const { return RootControl ? *RootControl : Owner(); }

// Without an explicit key the path ends in the owner's object name, so that name must be set
// before anything is loaded or saved.
QString TFormSettings::KeyName() const {
  if (!FKeyName.isEmpty()) return FKeyName;
  return QStringLiteral("Software\\") + kw::ui::ApplicationTitle() + '\\' + Owner().objectName();
}

int TFormSettings::ParseInteger(const QString& text, int fallback) {
  // " 12 " gives 12 and "0x1F" gives 31. An empty text, trailing letters as in "12pt", or a number
  // too large for an int leave ok false and return the fallback.
  const QString t = text.trimmed();
  bool ok = false;
  const int value = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16) : t.toInt(&ok, 10);
  return ok ? value : fallback;
}

void TFormSettings::LoadSettings() {
  const QString key = '\\' + KeyName();
  // The key is left in place, empty when nothing was ever saved.
  TRegistry().OpenKey(key, true);
  QWidget& owner = Owner();
  if (SavePosition) {
    const ValueReader position(key + QStringLiteral("\\Position"));
    // Only a stored place counts: moving a window where it already stands would still mark it as
    // placed, and it would open in the screen's corner rather than over its owner. Left and Top place
    // the frame, as move() does; Width and Height size the inside, as resize() does.
    if (position.Has(QStringLiteral("Left")) || position.Has(QStringLiteral("Top")))
      owner.move(position.Integer(QStringLiteral("Left"), owner.x()), position.Integer(QStringLiteral("Top"), owner.y()));
    if (position.Has(QStringLiteral("Width")) || position.Has(QStringLiteral("Height")))
      owner.resize(position.Integer(QStringLiteral("Width"), owner.width()),
                   position.Integer(QStringLiteral("Height"), owner.height()));
    // Stored on a screen that may be gone or smaller now.
    if (owner.testAttribute(Qt::WA_Moved)) kw::ui::KeepOnScreen(owner);
    // Compared in capitals, and anything but the two special words, a missing value included,
    // gives a normal window.
    const QString state = position.String(QStringLiteral("WindowState"), QStringLiteral("Normal")).toUpper();
    owner.setWindowState(state == QLatin1String("MINIMIZED")   ? Qt::WindowMinimized
                         : state == QLatin1String("MAXIMIZED") ? Qt::WindowMaximized
                                                               : Qt::WindowNoState);
  }
  if (!LoadValues) return;
  const ValueReader values(key + QStringLiteral("\\Values"));
  QList<TFontDialog*> fonts;
  for (QObject* component : Components(Root())) {
    const QString name = component->objectName();
    if (auto* edit = qobject_cast<QLineEdit*>(component)) edit->setText(values.String(name, edit->text()));
    if (auto* memo = qobject_cast<QPlainTextEdit*>(component)) memo->setPlainText(values.String(name, memo->toPlainText()));
    if (auto* memo = qobject_cast<QTextEdit*>(component)) memo->setPlainText(values.String(name, memo->toPlainText()));
    if (auto* check = qobject_cast<QCheckBox*>(component)) check->setChecked(values.Flag(name, check->isChecked()));
    if (auto* radio = qobject_cast<QRadioButton*>(component)) {
      // Checking a button makes Qt clear its siblings, so the order of the components does not
      // matter. With A checked now and A=0, B=1 stored, A first means A is cleared here and B
      // checked later; B first means A is already off when its turn comes.
      if (values.Flag(name, radio->isChecked())) radio->setChecked(true);
      else if (radio->isChecked()) {
        // An exclusive button cannot be switched off by itself.
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
      }
    }
    // Rows and indexes are stored, not texts, so the items must be in place before the load. A
    // stored -1 means no current item.
    if (auto* list = qobject_cast<QListWidget*>(component)) list->setCurrentRow(values.Integer(name, list->currentRow()));
    if (auto* combo = qobject_cast<QComboBox*>(component)) combo->setCurrentIndex(values.Integer(name, combo->currentIndex()));
    if (auto* font = qobject_cast<TFontDialog*>(component)) fonts.append(font);
  }
  for (TFontDialog* dialog : fonts) {
    const QString name = dialog->objectName();
    QFont& font = dialog->Font;
    font.setFamily(values.String(name + "_Name", font.family()));
    const int size = values.Integer(name + "_Size", font.pointSize());
    // A font sized in pixels reports a point size of -1, and SaveSettings stores that as it is;
    // such a value must not reach setPointSize, which takes positive sizes.
    if (size > 0) font.setPointSize(size);
    dialog->Color = FromColorNumber(values.Integer(name + "_Color", ColorNumber(dialog->Color)));
    font.setBold(values.Flag(name + "_Bold", font.bold()));
    font.setItalic(values.Flag(name + "_Italic", font.italic()));
    font.setUnderline(values.Flag(name + "_Underline", font.underline()));
    font.setStrikeOut(values.Flag(name + "_StrikeOut", font.strikeOut()));
  }
}

void TFormSettings::SaveSettings() {
  const QString key = '\\' + KeyName();
  QWidget& owner = Owner();
  if (SavePosition) {
    ValueWriter position(key + QStringLiteral("\\Position"));
    const Qt::WindowStates state = owner.windowState();
    // A minimised or maximised window does not give its ordinary place, so the four numbers of an
    // earlier save stay in the registry and are used again at the next load.
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized))) {
      position.Integer(QStringLiteral("Left"), owner.x());
      position.Integer(QStringLiteral("Top"), owner.y());
      position.Integer(QStringLiteral("Width"), owner.width());
      position.Integer(QStringLiteral("Height"), owner.height());
    }
    position.String(QStringLiteral("WindowState"), state & Qt::WindowMinimized   ? QStringLiteral("MINIMIZED")
                                                   : state & Qt::WindowMaximized ? QStringLiteral("MAXIMIZED")
                                                                                 : QStringLiteral("NORMAL"));
  }
  if (!SaveValues) return;
  ValueWriter values(key + QStringLiteral("\\Values"));
  QList<TFontDialog*> fonts;
  // Must cover the same control types as the loop in LoadSettings, with the same kind of value for
  // each, or what is written here would not be read back.
  for (QObject* component : Components(Root())) {
    const QString name = component->objectName();
    if (auto* edit = qobject_cast<QLineEdit*>(component)) values.String(name, edit->text());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(component)) values.String(name, memo->toPlainText());
    if (auto* memo = qobject_cast<QTextEdit*>(component)) values.String(name, memo->toPlainText());
    if (auto* check = qobject_cast<QCheckBox*>(component)) values.Flag(name, check->isChecked());
    if (auto* radio = qobject_cast<QRadioButton*>(component)) values.Flag(name, radio->isChecked());
    if (auto* list = qobject_cast<QListWidget*>(component)) values.Integer(name, list->currentRow());
    if (auto* combo = qobject_cast<QComboBox*>(component)) values.Integer(name, combo->currentIndex());
    if (auto* font = qobject_cast<TFontDialog*>(component)) fonts.append(font);
  }
  for (TFontDialog* dialog : fonts) {
    const QString name = dialog->objectName();
    const QFont& font = dialog->Font;
    values.String(name + "_Name", font.family());
    values.Integer(name + "_Size", font.pointSize());
    values.Integer(name + "_Color", ColorNumber(dialog->Color));
    values.Flag(name + "_Bold", font.bold());
    values.Flag(name + "_Italic", font.italic());
    values.Flag(name + "_Underline", font.underline());
    values.Flag(name + "_StrikeOut", font.strikeOut());
  }
}

}  // namespace kw::words
