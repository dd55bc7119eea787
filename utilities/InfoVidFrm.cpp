/*
 * Builds a small window that reads the screen once, in its constructor, and shows its size in
 * device pixels and a name for its font scaling. The screen is the owner's, or the primary one
 * when there is no owner. Later changes to the screen are not followed while the window is open.
 */
#include "utilities/InfoVidFrm.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "utilities/InfoLabels.h"

namespace kw::utilities {

using ui::Named;

// The match is exact: 96 and 120 have names, while 97 or 144 counts as a custom size.
QString FontSizeText(int logicalDpi) {
  if (logicalDpi == 96) return QStringLiteral("Small Fonts");
  if (logicalDpi == 120) return QStringLiteral("Large Fonts");
  return QStringLiteral("Custom Font Size");
}

TInfoVidForm::TInfoVidForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("InfoVidForm"));
  setWindowTitle(QStringLiteral("  Video Information"));

  LblResolution = ValueLabel(this, "LblResolution", 200);
  LblFontSize = ValueLabel(this, "LblFontSize", 200);
  BtnOK = Named<QPushButton>("BtnOK", style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BtnOK->setDefault(true);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Resolution"), this), 0, 0, Qt::AlignRight);
  grid->addWidget(LblResolution, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Font Size"), this), 1, 0, Qt::AlignRight);
  grid->addWidget(LblFontSize, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOK);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(BtnOK, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });

  // The screen in device pixels, as the display reports it.
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  // With no screen to ask, both values keep the text they were created with.
  if (screen == nullptr) return;
  // Qt gives the size in logical pixels: 1280 x 720 at a ratio of 1.5 is 1920 x 1080 on the
  // display.
  const QSize pixels = screen->size() * screen->devicePixelRatio();
  LblResolution->setText(QStringLiteral("%1  X  %2").arg(pixels.width()).arg(pixels.height()));
  // Rounded first, since a reported 95.99 has to compare equal to 96.
  LblFontSize->setText(FontSizeText(int(std::lround(screen->logicalDotsPerInch()))));
}

void ShowInfoVidForm(QWidget* owner) {
  TInfoVidForm form(owner);
  ShowCentred(form);
}

}  // namespace kw::utilities
