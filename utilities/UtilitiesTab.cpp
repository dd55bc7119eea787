#include "utilities/UtilitiesTab.h"

#include <QGridLayout>
#include <QPushButton>
#include <QStyle>

#include "controls/ExtPage.h"
#include "platform/ui/Named.h"
#include "zip/ui/ZipFrm.h"

using kw::ui::Named;

namespace {

// A bitmap button of the tab: the glyph sits left of the caption, which starts with spaces for it.
QPushButton* TabButton(QWidget* parent, const char* name, const QString& caption, QStyle::StandardPixmap icon) {
  auto* button = Named<QPushButton>(name, parent->style()->standardIcon(icon), caption, parent);
  button->setMinimumSize(200, 34);
  button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px;"));
  return button;
}

}  // namespace

TUtilitiesTab::TUtilitiesTab(TTabSheet* sheet, QObject* owner) : TFeatureTab(sheet, owner) {
  auto* grid = new QGridLayout(sheet);
  grid->setContentsMargins(24, 24, 24, 24);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(12);
  BtnZip = TabButton(sheet, "BtnZip", QStringLiteral("       Kw Zip"), QStyle::SP_DriveFDIcon);
  grid->addWidget(BtnZip, 0, 1);
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(3, 1);
  connect(BtnZip, &QPushButton::clicked, this, &TUtilitiesTab::BtnZipClick);
}

void TUtilitiesTab::BtnZipClick() { kw::zip::ShowZipForm(Sheet()->window()); }
