#include "zip/ui/ZipOvrWriteFrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/Named.h"

namespace kw::zip {

using ui::Named;

TZipOvrWriteForm::TZipOvrWriteForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("ZipOvrWriteForm"));
  setWindowTitle(QStringLiteral("  Kw Zip"));
  resize(373, 135);

  LblOvrWriteMsg = Named<QLabel>("LblOvrWriteMsg", this);
  LblOvrWriteMsg->setMinimumSize(357, 73);
  LblOvrWriteMsg->setAlignment(Qt::AlignCenter);
  LblOvrWriteMsg->setWordWrap(true);
  LblOvrWriteMsg->setAutoFillBackground(true);
  QPalette palette = LblOvrWriteMsg->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
  palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
  LblOvrWriteMsg->setPalette(palette);
  QFont font = LblOvrWriteMsg->font();
  font.setPointSize(10);
  LblOvrWriteMsg->setFont(font);

  BtnYes = Named<QPushButton>("BtnYes", style()->standardIcon(QStyle::SP_DialogYesButton), QStringLiteral("&Yes"), this);
  BtnYes->setDefault(true);
  BtnNo = Named<QPushButton>("BtnNo", QStringLiteral("&Skip"), this);
  BtnRename = Named<QPushButton>("BtnRename", QStringLiteral("&Rename"), this);
  BtnCancel = Named<QPushButton>("BtnCancel", style()->standardIcon(QStyle::SP_DialogCancelButton),
                                 QStringLiteral("&Cancel"), this);
  connect(BtnYes, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrYes); });
  connect(BtnNo, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrNo); });
  connect(BtnRename, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrIgnore); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });

  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {BtnYes, BtnNo, BtnRename, BtnCancel}) buttons->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LblOvrWriteMsg, 1);
  layout->addLayout(buttons);
}

}  // namespace kw::zip
