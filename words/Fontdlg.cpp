/*
 * Lets the user choose a font, style, size and two colours while watching a sample. The three edit
 * boxes hold the choice: the lists only copy a picked entry into them, and the sample and OK read
 * the boxes, not the lists. Each show refills the family list and selects the entries that match
 * the name and size boxes. A changed box or colour asks SampleText for a repaint, which the form's
 * event filter answers by drawing the sample itself. OK closes the dialog only when the size is a
 * positive whole number.
 */
#include "words/Fontdlg.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/text/WholeNumber.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "words/ColorButton.h"

namespace kw::words {

namespace {

using kw::ui::Named;

// The first item whose text is `text` (exactly) becomes current; none when there is none.
void SelectExact(QListWidget& list, const QString& text) {
  // Case counts: "arial" in the box does not select "Arial". A match sends its text back to the
  // box through the selection handler, which changes nothing because the two are equal.
  const auto found = list.findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  list.setCurrentItem(found.isEmpty() ? nullptr : found.first());
}

}  // namespace

TFontForm::TFontForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("FontForm"));
  setWindowTitle(QStringLiteral("  Fonts"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

  FontName = Named<QLineEdit>("FontName", this);
  FontNameList = Named<QListWidget>("FontNameList", this);
  FontNameList->setSortingEnabled(true);
  // Made in the order they stand, left to right, which is the Tab order.
  FontStyle = Named<QLineEdit>("FontStyle", this);
  FontStyleList = Named<QListWidget>("FontStyleList", this);
  // SampleTextPaint compares the style box with these exact words, so an entry renamed here must
  // be renamed there too.
  FontStyleList->addItems({"Regular", "Italic", "Bold", "Bold Italic"});
  FontSize = Named<QLineEdit>("FontSize", this);
  FontSizeList = Named<QListWidget>("FontSizeList", this);
  // Left unsorted, unlike the families: sorted as text, "10" would come before "4".
  FontSizeList->addItems({"4", "6", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36",
                          "48", "72"});
  FontColor = Named<TColorButton>("FontColor", this);
  BackgroundColor = Named<TColorButton>("BackgroundColor", this);
  // A colour button starts out black, which would leave black text on a black sample.
  BackgroundColor->SetColor(Qt::white);
  BtnOK = Named<QPushButton>("BtnOK", QStringLiteral("OK"), this);
  BtnOK->setDefault(true);
  BtnCancel = Named<QPushButton>("BtnCancel", QStringLiteral("Cancel"), this);

  auto* grid = new QGridLayout;
  const auto column = [&](int at, const char* caption, QLineEdit* edit, QListWidget* list, int width) {
    auto* label = new QLabel(QString::fromLatin1(caption), this);
    label->setBuddy(edit);
    grid->addWidget(label, 0, at);
    grid->addWidget(edit, 1, at);
    grid->addWidget(list, 2, at);
    edit->setMinimumWidth(width);
    list->setMinimumWidth(width);
  };
  column(0, "&Font", FontName, FontNameList, 200);
  column(1, "F&ont Style", FontStyle, FontStyleList, 110);
  column(2, "&Size", FontSize, FontSizeList, 60);
  // Just high enough for the four styles: with rows of 16 pixels, 16 * 4 + 6 = 70.
  FontStyleList->setMaximumHeight(FontStyleList->sizeHintForRow(0) * 4 + 6);
  grid->setAlignment(FontStyleList, Qt::AlignTop);

  auto* colours = new QHBoxLayout;
  colours->addWidget(new QLabel(QStringLiteral("Font Color"), this));
  colours->addWidget(FontColor);
  colours->addSpacing(16);
  colours->addWidget(new QLabel(QStringLiteral("Background"), this));
  colours->addWidget(BackgroundColor);
  colours->addStretch(1);

  auto* preview = Named<QGroupBox>("GroupPreview", QStringLiteral("Preview"), this);
  SampleText = Named<QWidget>("SampleText", preview);
  SampleText->setMinimumHeight(60);
  SampleText->installEventFilter(this);
  auto* previewLayout = new QVBoxLayout(preview);
  previewLayout->addWidget(SampleText);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(colours);
  layout->addWidget(preview);
  layout->addLayout(buttons);

  const auto repaint = [this] { SampleText->update(); };
  // The entry picked, by mouse or by arrow keys, goes into the box above its list.
  const auto follow = [this](QListWidget* list, QLineEdit* edit) {
    // Selection, not the current row: focus alone makes a row current without picking it.
    connect(list, &QListWidget::itemSelectionChanged, this, [list, edit] {
      if (const QListWidgetItem* item = list->currentItem(); item && item->isSelected()) edit->setText(item->text());
    });
    // Clicking an entry that is already selected changes no selection, so the handler above stays
    // silent. With 12 picked and 13 typed over it, a click on 12 puts 12 back through this one.
    connect(list, &QListWidget::itemClicked, this, [edit](const QListWidgetItem* item) { edit->setText(item->text()); });
  };
  follow(FontNameList, FontName);
  follow(FontStyleList, FontStyle);
  follow(FontSizeList, FontSize);
  for (QLineEdit* edit : {FontName, FontSize, FontStyle}) connect(edit, &QLineEdit::textChanged, this, repaint);
  connect(FontColor, &TColorButton::ColorChange, this, repaint);
  connect(BackgroundColor, &TColorButton::ColorChange, this, repaint);
  connect(BtnOK, &QPushButton::clicked, this, &TFontForm::BtnOKClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFontForm::SizeValue(int& points) const {
  // In the digits of whatever script the user types.
  const std::optional<int> value = kw::text::ReadWholeNumber(FontSize->text());
  // Zero is refused as well, since QFont needs a point size above zero. On failure `points` keeps
  // the caller's value.
  if (!value || *value <= 0) return false;
  points = *value;
  return true;
}

void TFontForm::showEvent(QShowEvent* event) {
  FormShow();
  TGradientForm::showEvent(event);
}

void TFontForm::FormShow() {
  // Emptied first, or a second show would list every family twice. The name box is not cleared, so
  // its text can find its entry again in the new list.
  FontNameList->clear();
  FontNameList->addItems(QFontDatabase::families());
  SelectExact(*FontNameList, FontName->text());
  SelectExact(*FontSizeList, FontSize->text());
  if (FontNameList->currentItem()) FontNameList->scrollToItem(FontNameList->currentItem());
  SampleText->update();
}

// SampleText is a plain QWidget, so its painting is done from here. It has to happen during the
// paint event, as Qt allows a QPainter on a widget only then; returning true keeps the widget's
// own handler from running.
bool TFontForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SampleText && event->type() == QEvent::Paint) {
    SampleTextPaint();
    return true;
  }
  return TGradientForm::eventFilter(watched, event);
}

void TFontForm::SampleTextPaint() {
  QFont font(FontName->text());
  // A size that is not a whole number leaves the sample at its last good size.
  int points = 0;
  font.setPointSize(SizeValue(points) ? points : font.pointSize());
  const QString style = FontStyle->text();
  // "Bold Italic" matches in both tests and sets both traits; any other text, such as "Regular" or
  // "bold", gives the plain face.
  font.setItalic(style == QLatin1String("Italic") || style == QLatin1String("Bold Italic"));
  font.setBold(style == QLatin1String("Bold") || style == QLatin1String("Bold Italic"));
  QPainter painter(SampleText);
  painter.fillRect(SampleText->rect(), BackgroundColor->Color());
  painter.setFont(font);
  painter.setPen(FontColor->Color());
  const QFontMetrics metrics(font);
  const int x = SampleText->width() / 2 - metrics.horizontalAdvance(FSample) / 2;
  // The top of the centred line; drawText wants the baseline, so the ascent is added below. With
  // height 60, line height 20 and ascent 16, y is 20 and the baseline 36.
  const int y = SampleText->height() / 2 - metrics.height() / 2;
  painter.drawText(QPoint(x, y + metrics.ascent()), FSample);
}

// Only the size is checked; name and style pass as typed. On a bad size the dialog stays open with
// the text untouched for correction.
void TFontForm::BtnOKClick() {
  int points = 0;
  if (!SizeValue(points)) {
    kw::ui::MessageDlg(QStringLiteral("'%1' is not a valid integer value").arg(FontSize->text()),
                       kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
    FontSize->setFocus();
    return;
  }
  accept();
}

}  // namespace kw::words
