/*
 * Shows the installed remailers beside the chain the user builds from them, and turns that chain
 * into a wrapped packet. Fill has to run before Wrap, since it stores the program path and the
 * remailer list that Wrap looks the addresses up in. While the panel is open the chain lives in
 * the list box, whose row order is the order of the route; Wrap writes it to the settings, from
 * where the next Fill brings it back.
 */
#include "mail/ui/MixChainPanel.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/db/SettingsLines.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::ui::Named;

namespace {

constexpr int kMixExeLine = 40;
constexpr int kMixChainLine = 41;

}  // namespace

TMixChainPanel::TMixChainPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MixChainPanel"));
  LblMix = Named<QLabel>("LblMix", QStringLiteral("MixMaster Chain"), this);
  LvMix = Named<QTreeWidget>("LvMix", this);
  LvMix->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Address")});
  LvMix->setRootIsDecorated(false);
  LvMix->setSelectionBehavior(QAbstractItemView::SelectRows);
  LvMix->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LvMix->header()->resizeSection(0, 78);
  LvMix->header()->resizeSection(1, 162);
  LvMix->setMinimumWidth(260);
  LbMix = Named<QListWidget>("LbMix", this);
  LbMix->setMaximumWidth(140);
  BtnMixAdd = Named<QPushButton>("BtnMixAdd", QStringLiteral("Add >"), this);
  BtnMixRemove = Named<QPushButton>("BtnMixRemove", QStringLiteral("< Remove"), this);
  BtnMixUp = Named<QPushButton>("BtnMixUp", QStringLiteral("Up"), this);
  BtnMixDown = Named<QPushButton>("BtnMixDown", QStringLiteral("Down"), this);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {BtnMixAdd, BtnMixRemove, BtnMixUp, BtnMixDown}) buttons->addWidget(button);
  buttons->addStretch(1);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(LblMix, 0, 0, 1, 3);
  grid->addWidget(LvMix, 1, 0);
  grid->addLayout(buttons, 1, 1);
  grid->addWidget(LbMix, 1, 2);
  setMaximumHeight(150);

  connect(BtnMixAdd, &QPushButton::clicked, this, &TMixChainPanel::BtnMixAddClick);
  // A double click makes its row current first, so the slot can ignore the item the signal passes
  // and share the button's code.
  connect(LvMix, &QTreeWidget::itemDoubleClicked, this, &TMixChainPanel::BtnMixAddClick);
  connect(BtnMixRemove, &QPushButton::clicked, this, &TMixChainPanel::BtnMixRemoveClick);
  connect(LbMix, &QListWidget::itemDoubleClicked, this, &TMixChainPanel::BtnMixRemoveClick);
  connect(BtnMixUp, &QPushButton::clicked, this, &TMixChainPanel::BtnMixUpClick);
  connect(BtnMixDown, &QPushButton::clicked, this, &TMixChainPanel::BtnMixDownClick);
}

void TMixChainPanel::Fill(const TSettingsLines* settings) {
  LvMix->clear();
  LbMix->clear();
  remailers_.clear();
  // Null settings give an empty path. The last line of this method uses settings unchecked, so it
  // relies on MixInstalled refusing an empty path.
  mixExe_ = settings ? settings->Line(kMixExeLine) : QString();
  const bool installed = kw::mail::MixInstalled(mixExe_);
  for (QWidget* w : std::initializer_list<QWidget*>{LvMix, LbMix, BtnMixAdd, BtnMixRemove, BtnMixUp, BtnMixDown})
    w->setEnabled(installed);
  if (!installed) {
    LblMix->setText(QStringLiteral("  MixMaster not installed  "));
    LblMix->setAutoFillBackground(true);
    QPalette palette = LblMix->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));  // the tooltip colour
    palette.setColor(QPalette::WindowText, Qt::black);
    LblMix->setPalette(palette);
    return;
  }
  // This is the file TMixForm downloads; a newer copy shows here after the next Fill.
  remailers_ = kw::mail::ReadRemailerList(kw::mail::MixFolder(mixExe_) + QStringLiteral("type2.lis"));
  for (const kw::mail::TRemailer& remailer : remailers_) new QTreeWidgetItem(LvMix, {remailer.Name, remailer.Address});
  // Names come back even when the list no longer holds them.
  LbMix->addItems(kw::mail::ChainFromLine(settings->Line(kMixChainLine)));
}

void TMixChainPanel::BtnMixAddClick() {
  if (HasAttachments && HasAttachments()) {
    kw::ui::ShowMessage(QStringLiteral("Cannot use Mixmaster with Attached Files"));
    return;
  }
  const QTreeWidgetItem* row = LvMix->currentItem();
  // A row can be current without being selected, and then nothing is added. A full chain ignores
  // the click without a message. Duplicates are not checked, so one remailer may stand in the
  // chain twice.
  if (!row || !row->isSelected() || LbMix->count() >= kw::mail::kMaxMixChain) return;
  LbMix->addItem(row->text(0));
}

void TMixChainPanel::BtnMixRemoveClick() {
  const int row = LbMix->currentRow();
  // takeItem hands the item over to the caller, so it has to be deleted here.
  if (row >= 0 && LbMix->item(row)->isSelected()) delete LbMix->takeItem(row);
}

void TMixChainPanel::MoveSelected(int step) {
  const int row = LbMix->currentRow();
  const int to = row + step;
  // The test of row is needed beside the bounds: with no current row it is -1, and a step of 1
  // gives to = 0, which the bounds alone would accept.
  if (row < 0 || to < 0 || to >= LbMix->count()) return;
  // The target row holds after the take as well: in A, B, C, moving B down gives to = 2; taking B
  // leaves A, C, and inserting at 2 makes A, C, B.
  LbMix->insertItem(to, LbMix->takeItem(row));
  // The selection follows the moved name, so repeated clicks carry it further.
  LbMix->setCurrentRow(to);
}

void TMixChainPanel::BtnMixUpClick() { MoveSelected(-1); }
void TMixChainPanel::BtnMixDownClick() { MoveSelected(1); }

QStringList TMixChainPanel::Chain() const {
  QStringList chain;
  for (int i = 0; i < LbMix->count(); ++i) chain << LbMix->item(i)->text();
  return chain;
}

bool TMixChainPanel::HasChain() const { return LbMix->count() > 0; }

QByteArray TMixChainPanel::Wrap(TSettingsLines& settings, const QString& workFolder, const QByteArray& text,
                                const QString& subject, const QString& to, QString& firstAddress) {
  const QStringList chain = Chain();
  settings.Update([&](TSettingsLines& lines) { lines.SetLine(kMixChainLine, kw::mail::ChainToLine(chain)); });
  // Addresses come from the list as Fill last read it, while the chain may hold names that list
  // lacks.
  const kw::mail::TMixRoute route = kw::mail::RouteOfChain(chain, remailers_);
  // Without the first remailer's address there is nowhere to send the packet.
  if (route.FirstAddress.isEmpty())
    throw kw::mail::EMixError(QStringLiteral("The remailer \"") + chain.value(0) +
                              QStringLiteral("\" is not in the remailer list type2.lis"));
  QByteArray packet = kw::mail::MixWrap(mixExe_, workFolder, text, route, subject, to);
  // Set after MixWrap has returned, so a failure leaves the caller's string as it was.
  firstAddress = route.FirstAddress;
  return packet;
}
