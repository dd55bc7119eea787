#include "shell/AboutForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/core/SuiteGlobals.h"
#include "platform/shell/Shell.h"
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
  icon->setObjectName(QStringLiteral("Icon"));
  const QIcon program = QApplication::windowIcon();
  icon->setPixmap((program.isNull() ? parent->style()->standardIcon(QStyle::SP_DesktopIcon) : program).pixmap(32, 32));
  icon->setAlignment(Qt::AlignCenter);
  return icon;
}

}  // namespace

void SetProgramIcon(const QString& programFolder) {
  QApplication::setWindowIcon(QIcon(programFolder + QStringLiteral("kwoffice.svg")));
}

TAboutForm::TAboutForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("  About . . . "));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(IconLabel(this));
  layout->addWidget(TitleLabel(this));
  auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(MakerUrl().toHtmlEscaped()), this);
  link->setObjectName(QStringLiteral("LblURL"));
  link->setTextFormat(Qt::RichText);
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

// The maker's pages come with the program: its help, opened as the Help button opens it.
QString TAboutForm::MakerUrl() { return AppDir() + QStringLiteral("Help/index.html"); }

void TAboutForm::LblURLClick() { OpenHelpIndex(); }

void OpenHelpIndex() {
  if (const QString error = kw::shell::OpenHelpPage(TAboutForm::MakerUrl()); !error.isEmpty()) kw::ui::ShowMessage(error);
}

TSplashForm::TSplashForm() {
  setObjectName(QStringLiteral("SplashForm"));
  setWindowTitle(QStringLiteral("  Loading . . . "));
  // No title bar for the desktop to cut short and no window buttons: the caption is drawn inside.
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
  setPalette(p);
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(windowTitle(), this);
  caption->setObjectName(QStringLiteral("Caption"));
  // Painted from the palette: a style sheet would cost the splash a style of its own.
  QLinearGradient gradient(0, 0, 1, 0);
  gradient.setCoordinateMode(QGradient::ObjectMode);
  gradient.setColorAt(0, p.color(QPalette::ToolTipBase));
  gradient.setColorAt(1, Qt::blue);
  QPalette captionColours = p;
  captionColours.setBrush(QPalette::Window, gradient);
  captionColours.setColor(QPalette::WindowText, Qt::black);
  caption->setPalette(captionColours);
  caption->setAutoFillBackground(true);
  caption->setMargin(2);
  layout->addWidget(caption);
  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* inside = new QVBoxLayout(panel);
  inside->addWidget(IconLabel(panel));
  inside->addWidget(TitleLabel(panel));
  layout->addWidget(panel);
}

void TSplashForm::ShowPainted() {
  show();
  // Creating the suite keeps the event loop away for a while: the window must be on the screen and
  // drawn before that, not black until the main window appears.
  QElapsedTimer waited;
  waited.start();
  while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < kExposeWaitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Its first exposure drew it; drawing again would wait for the display to take that drawing in.
  if (!(windowHandle() && windowHandle()->isExposed())) repaint();
  QCoreApplication::processEvents();
}
