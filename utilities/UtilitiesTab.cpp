/*
 * Fills a tab sheet with a two-column grid of buttons and links each one's click to a handler. The
 * handlers hold no state: all but one pass the sheet's top-level window to a function that shows
 * the utility's form. Fax reception goes through the ReceiveFax callback instead, which has to be
 * assigned from outside before its button does anything.
 */
#include "utilities/UtilitiesTab.h"

#include <QGridLayout>
#include <QPushButton>
#include <QStyle>

#include "controls/ExtPage.h"
#include "mail/ui/MixFrm.h"
#include "mail/ui/PgpFrm.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Named.h"
#include "utilities/ConvertFrm.h"
#include "utilities/LoanCalcFrm.h"
#include "utilities/SecDelFrm.h"
#include "zip/ui/ZipFrm.h"

using kw::ui::Named;

namespace {

// A bitmap button of the tab: the glyph sits left of the caption, which starts with spaces for it.
QPushButton* TabButton(QWidget* parent, const char* name, const QString& caption, QStyle::StandardPixmap icon) {
  // The name goes to Named together with the constructor arguments, so each button has to be given
  // its own.
  auto* button = Named<QPushButton>(name, kw::ui::StandardIcon(icon), caption, parent);
  button->setMinimumSize(200, 34);
  button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px; padding-right: 8px;"));
  return button;
}

}  // namespace

TUtilitiesTab::TUtilitiesTab(TTabSheet* sheet, QObject* owner) : TFeatureTab(sheet, owner) {
  auto* grid = new QGridLayout(sheet);
  grid->setContentsMargins(24, 24, 24, 24);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(12);
  BtnConvert = TabButton(sheet, "BtnConvert", QStringLiteral("Convert US <--> Metric"), QStyle::SP_BrowserReload);
  BtnAmort = TabButton(sheet, "BtnAmort", QStringLiteral("Payment Calculator"), QStyle::SP_FileDialogListView);
  BtnAmort->setToolTip(QStringLiteral("Loan payment amortization"));
  BtnZip = TabButton(sheet, "BtnZip", QStringLiteral("       Kw Zip"), QStyle::SP_DriveFDIcon);
  BtnWipeFile = TabButton(sheet, "BtnWipeFile", QStringLiteral("Secure File Delete"), QStyle::SP_TrashIcon);
  BtnRecvFax = TabButton(sheet, "BtnRecvFax", QStringLiteral("Receive a Fax"), QStyle::SP_ArrowDown);
  BtnPgp = TabButton(sheet, "BtnPgp", QStringLiteral("        PGP"), QStyle::SP_VistaShield);
  // Replaces the shield that TabButton has just set, so this must come after the button is
  // created.
  BtnPgp->setIcon(kw::ui::ThemeIcon(QStringLiteral("security-high")));
  // The cell numbers alone decide where a button appears, not the order of these calls: the fax
  // button is added before the calculator but sits one row below it.
  grid->addWidget(BtnConvert, 0, 0);
  grid->addWidget(BtnRecvFax, 2, 0);
  grid->addWidget(BtnAmort, 1, 0);
  grid->addWidget(BtnZip, 0, 1);
  grid->addWidget(BtnWipeFile, 1, 1);
  BtnMix = TabButton(sheet, "BtnMix", QStringLiteral("    MixMaster files update"), QStyle::SP_BrowserReload);
  grid->addWidget(BtnMix, 2, 1);
  grid->addWidget(BtnPgp, 3, 0);
  // Row 4 and column 3 hold no button; as the only ones with a stretch factor they take up the
  // spare space, which keeps the buttons together at the top left.
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(3, 1);
  connect(BtnConvert, &QPushButton::clicked, this, &TUtilitiesTab::BtnConvertClick);
  connect(BtnAmort, &QPushButton::clicked, this, &TUtilitiesTab::BtnAmortClick);
  connect(BtnZip, &QPushButton::clicked, this, &TUtilitiesTab::BtnZipClick);
  connect(BtnWipeFile, &QPushButton::clicked, this, &TUtilitiesTab::BtnWipeFileClick);
  connect(BtnRecvFax, &QPushButton::clicked, this, &TUtilitiesTab::BtnRecvFaxClick);
  connect(BtnMix, &QPushButton::clicked, this, &TUtilitiesTab::BtnMixClick);
  connect(BtnPgp, &QPushButton::clicked, this, &TUtilitiesTab::BtnPgpClick);
}

void TUtilitiesTab::BtnConvertClick() { kw::utilities::ShowConvertForm(Sheet()->window()); }
void TUtilitiesTab::BtnAmortClick() { kw::utilities::ShowLoanCalcForm(Sheet()->window()); }
void TUtilitiesTab::BtnZipClick() { kw::zip::ShowZipForm(Sheet()->window()); }
void TUtilitiesTab::BtnWipeFileClick() { kw::utilities::ShowSecDelForm(Sheet()->window()); }
void TUtilitiesTab::BtnRecvFaxClick() {
  // An empty std::function throws when called, so without a callback the click does nothing.
  if (ReceiveFax) ReceiveFax();
}
void TUtilitiesTab::BtnMixClick() { ShowMixForm(Sheet()->window()); }
void TUtilitiesTab::BtnPgpClick() { kw::mail::ShowPgpForm(Sheet()->window()); }
