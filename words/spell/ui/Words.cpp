/*
 * Shows a word count and a unique word count in a small modeless window. Both start at 0 and
 * change only through SetCounts; OK closes the window.
 */
#include "words/spell/ui/Words.h"

#include "platform/ui/Named.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace kw::spell {
namespace {

using kw::ui::Named;

// Right alignment and the minimum width keep the digits in place and the window from growing while
// the numbers climb.
QLabel* CountLabel(const char* name, QWidget* parent) {
  auto* label = Named<QLabel>(name, QStringLiteral("0"), parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setMinimumWidth(90);
  QFont arial(QStringLiteral("Arial"));
  arial.setPointSize(9);
  label->setFont(arial);
  return label;
}

}  // namespace

TWordForm::TWordForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("WordForm"));
  setWindowTitle(QStringLiteral("Word Count"));
  setModal(false);
  QFont bold(QStringLiteral("MS Sans Serif"));
  bold.setPointSize(8);
  bold.setBold(true);
  setFont(bold);

  lblWords = CountLabel("lblWords", this);
  lblUniqueWords = CountLabel("lblUniqueWords", this);
  btnOk = Named<QPushButton>("btnOk", style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  // close() rather than accept(), so that OK takes the same path as the title bar's close button.
  connect(btnOk, &QPushButton::clicked, this, &QDialog::close);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Words:"), this), 0, 0);
  grid->addWidget(lblWords, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Unique Words:"), this), 1, 0);
  grid->addWidget(lblUniqueWords, 1, 1);
  grid->addWidget(btnOk, 2, 0, 1, 2, Qt::AlignHCenter);
}

// setText only schedules a repaint: the new numbers appear once the caller lets events be
// processed.
void TWordForm::SetCounts(int words, int unique) {
  lblWords->setText(QString::number(words));
  lblUniqueWords->setText(QString::number(unique));
}

}  // namespace kw::spell
