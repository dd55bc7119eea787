/*
 * Shows the page being made in a modal window and turns a press of Cancel into an exception that
 * unwinds the report's page loop from its new-page callback.
 */
#include "platform/report/QrProgress.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/report/QuickRep.h"

namespace kw::report {

TQrProgressForm::TQrProgressForm(const QString& title, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("QRProgressForm"));
  setWindowTitle(title);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // The rest of the program waits while the pages are made.
  setWindowModality(Qt::ApplicationModal);
  Info = new QLabel(this);
  Info->setObjectName(QStringLiteral("Info"));
  Info->setMinimumWidth(Info->fontMetrics().horizontalAdvance(QStringLiteral("Printing page 00000")) + 8);
  CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBut->setObjectName(QStringLiteral("CancelBut"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Info);
  layout->addWidget(CancelBut, 0, Qt::AlignHCenter);
  // The click only sets a flag; Page throws later, outside Qt's event delivery, which exceptions
  // must not cross.
  connect(CancelBut, &QPushButton::clicked, this, [this] { cancelled_ = true; });
}

// Replaces the report's OnNewPage handler and captures this form, which must therefore live as
// long as the report makes pages.
void TQrProgressForm::Follow(TQuickRep& report) {
  report.OnNewPage = [this](int page) { Page(page); };
}

void TQrProgressForm::Page(int page) {
  Info->setText(QStringLiteral("Printing page %1").arg(page));
  if (!isVisible()) show();
  // Pending clicks are delivered here, so the flag is tested afterwards to stop at this page.
  kw::core::ProcessMessages();
  if (cancelled_) throw kw::EAbort();
}

}  // namespace kw::report
