#include "shell/AboutForm.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/ui/Dialogs.h"
#include "shell/Globals.h"

namespace {

QLabel* TitleLabel(QWidget* parent) {
  auto* title = new QLabel(QString::fromLatin1(kApplicationTitle), parent);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 4);
  title->setFont(bold);
  title->setAlignment(Qt::AlignCenter);
  return title;
}

QLabel* IconLabel(QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setPixmap(parent->style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(32, 32));
  icon->setAlignment(Qt::AlignCenter);
  return icon;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("  About . . . "));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(IconLabel(this));
  layout->addWidget(TitleLabel(this));
  auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(MakerUrl()), this);
  link->setObjectName(QStringLiteral("LblURL"));
  link->setAlignment(Qt::AlignCenter);
  link->setCursor(Qt::PointingHandCursor);
  connect(link, &QLabel::linkActivated, this, &TAboutForm::LblURLClick);
  layout->addWidget(link);
  auto* ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("BtnOK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(kw::ui::mrOk); });
  layout->addWidget(ok, 0, Qt::AlignCenter);
}

QString TAboutForm::MakerUrl() { return QStringLiteral("https://kwoffice.invalid/"); }

void TAboutForm::LblURLClick() { QDesktopServices::openUrl(QUrl(MakerUrl())); }

TSplashForm::TSplashForm() {
  setObjectName(QStringLiteral("SplashForm"));
  setWindowTitle(QStringLiteral("  Loading . . . "));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
  setPalette(p);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(IconLabel(this));
  layout->addWidget(TitleLabel(this));
}
