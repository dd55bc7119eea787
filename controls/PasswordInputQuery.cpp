#include "controls/PasswordInputQuery.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/ui/Dialogs.h"

namespace {

// Dialog units: scaled by the average letter width (x/4) and the letter height (y/8).
struct DialogUnits {
  int x, y;
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    x = metrics.horizontalAdvance(letters) / 52;
    y = metrics.height();
  }
  int H(int a) const { return static_cast<int>(std::lround(a * x / 4.0)); }
  int V(int a) const { return static_cast<int>(std::lround(a * y / 8.0)); }
};

// Typing stops at `limit` characters and a paste keeps what fits; a longer start text stays whole
// and can only be shortened.
void LimitTyping(QLineEdit& edit, int limit) {
  const auto follow = [&edit, limit](const QString& text) {
    // A paste cut at the limit can end inside a character of two UTF-16 units: its half goes.
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text[i].isHighSurrogate() && (i + 1 == text.size() || !text[i + 1].isLowSurrogate()))
        return edit.setText(QString(text).remove(i, 1));  // comes back here whole
    edit.setMaxLength(std::max(limit, int(text.size())));
  };
  follow(edit.text());
  QObject::connect(&edit, &QLineEdit::textChanged, &edit, follow);
}

// Centred on the screen of the window it is asked from, wholly on it.
void CentreOnScreen(QDialog& form) {
  const QWidget* from = QApplication::activeWindow();
  const QScreen* screen = from ? from->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QRect frame(QPoint(), form.frameGeometry().size());
  frame.moveCenter(area.center());
  form.move(std::max(area.left(), frame.left()), std::max(area.top(), frame.top()));
}

}  // namespace

bool PasswordInputQuery(const QString& caption, const QString& prompt, QString& value, QChar passwordChar) {
  QDialog form(kw::ui::DialogOwner());
  form.setObjectName(QStringLiteral("PasswordInputForm"));
  form.setWindowTitle(caption);
  form.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  const DialogUnits du(form.font());
  form.setFixedSize(du.H(180), du.V(63));

  auto* label = new QLabel(prompt, &form);
  label->setObjectName(QStringLiteral("Prompt"));
  label->move(du.H(8), du.V(8));
  label->adjustSize();

  auto* edit = new QLineEdit(&form);
  edit->setObjectName(QStringLiteral("Edit"));
  edit->setGeometry(du.H(8), du.V(19), du.H(164), edit->sizeHint().height());
  if (!passwordChar.isNull()) edit->setEchoMode(QLineEdit::Password);
  edit->setText(value);
  LimitTyping(*edit, 255);  // after the start text, which it must not cut
  edit->selectAll();

  auto* ok = new QPushButton(form.style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), &form);
  ok->setObjectName(QStringLiteral("BtnOK"));
  ok->setGeometry(du.H(38), du.V(41), du.H(50), du.V(16));
  ok->setDefault(true);
  auto* cancel =
      new QPushButton(form.style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), &form);
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  cancel->setGeometry(du.H(92), du.V(41), du.H(50), du.V(16));
  QObject::connect(ok, &QPushButton::clicked, &form, [&form] { form.done(kw::ui::mrOk); });
  QObject::connect(cancel, &QPushButton::clicked, &form, [&form] { form.done(kw::ui::mrCancel); });
  edit->setFocus();
  CentreOnScreen(form);

  if (kw::ui::ShowModal(form) != kw::ui::mrOk) return false;
  value = edit->text();
  return true;
}
