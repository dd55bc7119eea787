/*
 * Runs a dialog that edits the text options, units and orientation of a preview printer.
 * FillFromOptions copies them into the controls when the dialog is shown, and WriteToOptions
 * copies them back on OK, once LengthsAreNumbers has accepted the six lengths. Until then chosen
 * fonts and colours wait in the font dialog objects. A second path keeps defaults in the registry
 * through TFormSettings: SetDefaultButClick saves the controls, and ApplyDefaults loads them into
 * a dialog that is never shown and writes them to a printer. The controls' object names double as
 * names of stored values.
 */
#include "words/PageSetupDlg.h"

#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"
#include "words/FormSettings.h"
#include "words/PrevPrinter.h"

namespace kw::words {

namespace {

using kw::ui::Named;

constexpr char kTag[] = "Tag";

QRadioButton* Radio(const char* name, const char* caption, int tag, QWidget* parent) {
  auto* radio = Named<QRadioButton>(name, QString::fromLatin1(caption), parent);
  // The tag is the enum value the button stands for, so SetGroup and GroupValue can work without a
  // table of their own.
  radio->setProperty(kTag, tag);
  return radio;
}

// Checks the button whose tag is `value`.
void SetGroup(std::initializer_list<QRadioButton*> group, int value) {
  // A value without a button leaves the group as it was; when one matches, the buttons'
  // exclusivity clears the others.
  for (QRadioButton* radio : group)
    if (radio->property(kTag).toInt() == value) radio->setChecked(true);
}

// The tag of the checked button, -1 when none is.
int GroupValue(std::initializer_list<QRadioButton*> group) {
  for (QRadioButton* radio : group)
    if (radio->isChecked()) return radio->property(kTag).toInt();
  return -1;
}

// Lengths are shown in the user's locale and stored in one fixed form, so a stored default means
// the same after the locale changes.
QString Length(double value) { return QLocale().toString(value, 'f', 3); }
// Uses a point whatever the locale, and up to six significant digits: 1.25 is shown as "1,250" to
// a German user but stored as "1.25".
QString StoredLength(double value) { return QString::number(value); }

// A length as stored or typed: the fixed form, the user's locale, or a decimal comma (how defaults
// stored by a comma locale were written). No group separators: "1.250" is never 1250.
std::optional<double> ParseLength(const QString& text) {
  // The fixed form is tried first, so "1.250" is 1.25 even where a point separates groups. "1,25"
  // fails there, since the comma is a group separator in the C locale and those are rejected; a
  // comma locale then reads it as 1.25.
  const QString t = text.trimmed();
  bool ok = false;
  for (QLocale locale : {QLocale::c(), QLocale()}) {
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    if (const double value = locale.toDouble(t, &ok); ok) return value;
  }
  // Reached by "1,25" in a locale with a decimal point, which becomes 1.25. With a point also
  // present, as in "1,250.5", the comma could only separate groups, so the text is refused.
  if (!t.contains(u'.'))
    if (const double value = QString(t).replace(u',', u'.').toDouble(&ok); ok) return value;
  return std::nullopt;
}

// OKButClick has the text checked beforehand, so the fallback matters mainly to ApplyDefaults,
// where the text may come from the registry.
double ReadLength(const QString& text, double fallback) { return ParseLength(text).value_or(fallback); }

// The button names its font; an "&" in the family is shown, not taken as the button's key.
void ShowFont(QPushButton& button, const QFont& font) {
  QString family = font.family();
  button.setText(QStringLiteral("%1 %2 pt").arg(family.replace(u'&', QStringLiteral("&&"))).arg(font.pointSize()));
  // The dialog makes room at once, so a longer name is never cut.
  for (QWidget* holder = button.parentWidget(); holder; holder = holder->isWindow() ? nullptr : holder->parentWidget())
    if (QLayout* layout = holder->layout()) layout->activate();
}

QWidget* Sheet(const char* name, int width, int height, QWidget* parent) {
  auto* shape = Named<QFrame>(name, parent);
  shape->setFixedSize(width, height);
  shape->setFrameShape(QFrame::Box);
  // Without this the frame would not paint the white set in its palette below.
  shape->setAutoFillBackground(true);
  QPalette white = shape->palette();
  white.setColor(QPalette::Window, Qt::white);
  shape->setPalette(white);
  return shape;
}

}  // namespace

TPageSetupForm::TPageSetupForm(TPreviewPrinter& printer, QWidget* owner) : QDialog(owner), FPrinter(printer) {
  // Set first, because TFormSettings takes the registry key from the object name when it loads at
  // the end of this constructor.
  setObjectName(QStringLiteral("PageSetupForm"));
  setWindowTitle(QStringLiteral("Page Setup"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

  auto* margins = Named<QGroupBox>("PageMarginGroup", QStringLiteral("Page Margins"), this);
  InchBut = Radio("InchBut", "&Inches", unInches, margins);
  CentBut = Radio("CentBut", "&Centimeters", unCentimeters, margins);
  LeftEdit = Named<QLineEdit>("LeftEdit", margins);
  RightEdit = Named<QLineEdit>("RightEdit", margins);
  TopEdit = Named<QLineEdit>("TopEdit", margins);
  BotEdit = Named<QLineEdit>("BotEdit", margins);
  auto* marginGrid = new QGridLayout(margins);
  marginGrid->addWidget(InchBut, 0, 0);
  marginGrid->addWidget(CentBut, 0, 2);
  const auto labelled = [&](const char* caption, QLineEdit* edit, int row, int column) {
    auto* label = new QLabel(QString::fromLatin1(caption), margins);
    label->setBuddy(edit);
    // Wide enough for a length such as "10.000" whole.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(Length(88.888)) + 12);
    marginGrid->addWidget(label, row, column);
    marginGrid->addWidget(edit, row, column + 1);
  };
  labelled("&Left", LeftEdit, 1, 0);
  labelled("&Right", RightEdit, 1, 2);
  labelled("&Top", TopEdit, 2, 0);
  labelled("&Bottom", BotEdit, 2, 2);

  auto* orient = Named<QGroupBox>("PageOrientGroup", QStringLiteral("Page Orientation"), this);
  PortBut = Radio("PortBut", "&Portrait", kw::print::poPortrait, orient);
  LandBut = Radio("LandBut", "Land&scape", kw::print::poLandscape, orient);
  PortShape = Sheet("PortShape", 30, 40, orient);
  LandShape = Sheet("LandShape", 40, 30, orient);
  auto* orientRow = new QHBoxLayout(orient);
  auto* orientButtons = new QVBoxLayout;
  orientButtons->addWidget(PortBut);
  orientButtons->addWidget(LandBut);
  orientRow->addLayout(orientButtons);
  orientRow->addWidget(PortShape);
  orientRow->addWidget(LandShape);

  auto* numbers = Named<QGroupBox>("PageNumGroup", QStringLiteral("Page Number Options"), this);
  // Radio buttons exclude each other per parent. Position and alignment are two independent
  // choices in one box, so each gets a panel; without them, choosing "Top" would clear "Center".
  auto* panel1 = Named<QWidget>("Panel1", numbers);
  PageBotBut = Radio("PageBotBut", "Bottom", pnBottom, panel1);
  PageTopBut = Radio("PageTopBut", "Top", pnTop, panel1);
  PageNoneBut = Radio("PageNoneBut", "None", pnNone, panel1);
  auto* panel2 = Named<QWidget>("Panel2", numbers);
  PageLeftBut = Radio("PageLeftBut", "Left", kw::richedit::taLeftJustify, panel2);
  PageCenterBut = Radio("PageCenterBut", "Center", kw::richedit::taCenter, panel2);
  PageRightBut = Radio("PageRightBut", "Right", kw::richedit::taRightJustify, panel2);
  const auto row = [](QWidget* panel, std::array<QRadioButton*, 3> buttons) {
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton* radio : buttons) layout->addWidget(radio);
  };
  row(panel1, {PageBotBut, PageTopBut, PageNoneBut});
  row(panel2, {PageLeftBut, PageCenterBut, PageRightBut});
  PageNumEdit = Named<QLineEdit>("PageNumEdit", numbers);
  PageNumFontBut = Named<QPushButton>("PageNumFontBut", QStringLiteral("&Font..."), numbers);
  // Not a visible control but a holder for font and colour. It needs a name and a place under this
  // dialog for TFormSettings to find it.
  PageNumFontDialog = Named<TFontDialog>("PageNumFontDialog", this);
  auto* numberForm = new QFormLayout(numbers);
  numberForm->addRow(panel1);
  numberForm->addRow(panel2);
  numberForm->addRow(QStringLiteral("Page Number Text (%d = Page)"), PageNumEdit);
  numberForm->addRow(PageNumFontBut);

  // The header's or the footer's group: text, margin, alignment and font; `names` gives the
  // controls' names in that order (the three alignments left, centre, right).
  const auto textGroup = [this](const char* group, const char* title, const char* textCaption, const char* marginCaption,
                                std::array<const char*, 6> names, QLineEdit*& text, QLineEdit*& margin,
                                std::array<QRadioButton**, 3> align, QPushButton*& fontBut) {
    auto* box = Named<QGroupBox>(group, QString::fromLatin1(title), this);
    auto* form = new QFormLayout(box);
    text = Named<QLineEdit>(names[0], box);
    margin = Named<QLineEdit>(names[1], box);
    form->addRow(QString::fromLatin1(textCaption), text);
    form->addRow(QString::fromLatin1(marginCaption), margin);
    auto* row = new QHBoxLayout;
    const char* captions[] = {"Left", "Center", "Right"};
    const TAlignment tags[] = {kw::richedit::taLeftJustify, kw::richedit::taCenter, kw::richedit::taRightJustify};
    for (int i = 0; i < 3; ++i) {
      *align[i] = Radio(names[2 + i], captions[i], tags[i], box);
      row->addWidget(*align[i]);
    }
    form->addRow(row);
    fontBut = Named<QPushButton>(names[5], QStringLiteral("&Font..."), box);
    form->addRow(fontBut);
    return box;
  };
  auto* header = textGroup("HeaderGroup", "Header Options", "&Header", "Header &Margin",
                           {"HeaderEdit", "HdrMarginEdit", "HdrLeftBut", "HdrCenterBut", "HdrRightBut", "HdrFontBut"},
                           HeaderEdit, HdrMarginEdit, {&HdrLeftBut, &HdrCenterBut, &HdrRightBut}, HdrFontBut);
  HeaderFontDialog = Named<TFontDialog>("HeaderFontDialog", this);
  auto* footer = textGroup("FooterGroup", "Footer Options", "&Footer", "Footer &Margin",
                           {"FooterEdit", "FtrMarginEdit", "FtrLeftBut", "FtrCenterBut", "FtrRightBut", "FtrFontBut"},
                           FooterEdit, FtrMarginEdit, {&FtrLeftBut, &FtrCenterBut, &FtrRightBut}, FtrFontBut);
  FooterFontDialog = Named<TFontDialog>("FooterFontDialog", this);

  OKBut = Named<QPushButton>("OKBut", QStringLiteral("OK"), this);
  OKBut->setDefault(true);
  CancelBut = Named<QPushButton>("CancelBut", QStringLiteral("Cancel"), this);
  PrinterSetupBut = Named<QPushButton>("PrinterSetupBut", QStringLiteral("Printer &Setup..."), this);
  SetDefaultBut = Named<QPushButton>("SetDefaultBut", QStringLiteral("Set &Default"), this);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {OKBut, CancelBut, PrinterSetupBut, SetDefaultBut}) buttons->addWidget(b);
  buttons->addStretch(1);

  auto* grid = new QGridLayout(this);
  grid->addWidget(margins, 0, 0);
  grid->addWidget(orient, 0, 1);
  grid->addLayout(buttons, 0, 2, 2, 1);
  grid->addWidget(numbers, 1, 0, 1, 2);
  grid->addWidget(header, 2, 0);
  grid->addWidget(footer, 2, 1);

  connect(OKBut, &QPushButton::clicked, this, &TPageSetupForm::OKButClick);
  connect(CancelBut, &QPushButton::clicked, this, &QDialog::reject);
  connect(PrinterSetupBut, &QPushButton::clicked, this, &TPageSetupForm::PrinterSetupButClick);
  // PortBut changes state whichever button of the pair is newly chosen, so LandBut needs no
  // connection.
  connect(PortBut, &QRadioButton::toggled, this, &TPageSetupForm::PortButClick);
  connect(PageNumFontBut, &QPushButton::clicked, this, [this] { FontButClick(*PageNumFontDialog, *PageNumFontBut); });
  connect(HdrFontBut, &QPushButton::clicked, this, [this] { FontButClick(*HeaderFontDialog, *HdrFontBut); });
  connect(FtrFontBut, &QPushButton::clicked, this, [this] { FontButClick(*FooterFontDialog, *FtrFontBut); });
  connect(SetDefaultBut, &QPushButton::clicked, this, &TPageSetupForm::SetDefaultButClick);

  // Comes last because Loaded walks the named controls: one created after it would miss its stored
  // value. SaveValues stays off so that saving these values takes the explicit action in
  // SetDefaultButClick.
  FormSettings1 = new TFormSettings(this);
  FormSettings1->setObjectName(QStringLiteral("FormSettings1"));
  FormSettings1->SavePosition = true;
  FormSettings1->SaveValues = false;
  FormSettings1->LoadValues = true;
  FormSettings1->Loaded();
}

void TPageSetupForm::showEvent(QShowEvent* event) {
  // Replaces what the constructor loaded from the registry: a dialog on screen starts from the
  // printer's present options, and edits left behind by Cancel are gone when it is shown again.
  FillFromOptions();
  QDialog::showEvent(event);
}

void TPageSetupForm::FillFromOptions() {
  const TTextOptions& o = FPrinter.TextOptions();
  SetGroup({InchBut, CentBut}, FPrinter.Units());
  LeftEdit->setText(Length(o.MarginLeft));
  RightEdit->setText(Length(o.MarginRight));
  TopEdit->setText(Length(o.MarginTop));
  BotEdit->setText(Length(o.MarginBottom));
  SetGroup({PortBut, LandBut}, FPrinter.Orientation());
  // Called outright, because toggled is not sent when PortBut keeps its state. If it was unchecked
  // and the printer is set to landscape, both page pictures could otherwise stay visible.
  PortButClick();
  SetGroup({PageBotBut, PageTopBut, PageNoneBut}, o.PrintPageNumber);
  SetGroup({PageLeftBut, PageCenterBut, PageRightBut}, o.PageNumAlign);
  PageNumEdit->setText(o.PageNumText);
  PageNumFontDialog->Font = o.PageNumFont;
  PageNumFontDialog->Color = o.PageNumColor;
  ShowFont(*PageNumFontBut, o.PageNumFont);
  HeaderEdit->setText(o.Header);
  HdrMarginEdit->setText(Length(o.HeaderMargin));
  SetGroup({HdrLeftBut, HdrCenterBut, HdrRightBut}, o.HeaderAlign);
  HeaderFontDialog->Font = o.HeaderFont;
  HeaderFontDialog->Color = o.HeaderColor;
  ShowFont(*HdrFontBut, o.HeaderFont);
  FooterEdit->setText(o.Footer);
  FtrMarginEdit->setText(Length(o.FooterMargin));
  SetGroup({FtrLeftBut, FtrCenterBut, FtrRightBut}, o.FooterAlign);
  FooterFontDialog->Font = o.FooterFont;
  FooterFontDialog->Color = o.FooterColor;
  ShowFont(*FtrFontBut, o.FooterFont);
}

// Keeps the option's own value for a length that cannot be read. Lengths pass through the three
// decimals of the edits, so a margin of 1.23456 comes back as 1.235 even if nobody touched it.
void TPageSetupForm::WriteToOptions() {
  TTextOptions& o = FPrinter.TextOptions();
  // With no button checked the group gives -1 and the units stay; the other groups below work in
  // the same way.
  if (const int units = GroupValue({InchBut, CentBut}); units >= 0) FPrinter.SetUnits(TUnits(units));
  o.MarginLeft = ReadLength(LeftEdit->text(), o.MarginLeft);
  o.MarginRight = ReadLength(RightEdit->text(), o.MarginRight);
  o.MarginTop = ReadLength(TopEdit->text(), o.MarginTop);
  o.MarginBottom = ReadLength(BotEdit->text(), o.MarginBottom);
  if (const int orientation = GroupValue({PortBut, LandBut}); orientation >= 0)
    FPrinter.SetOrientation(TPrinterOrientation(orientation));
  if (const int where = GroupValue({PageBotBut, PageTopBut, PageNoneBut}); where >= 0) o.PrintPageNumber = TPrintPageNumber(where);
  if (const int align = GroupValue({PageLeftBut, PageCenterBut, PageRightBut}); align >= 0) o.PageNumAlign = TAlignment(align);
  o.PageNumText = PageNumEdit->text();
  o.PageNumFont = PageNumFontDialog->Font;
  o.PageNumColor = PageNumFontDialog->Color;
  o.Header = HeaderEdit->text();
  o.HeaderMargin = ReadLength(HdrMarginEdit->text(), o.HeaderMargin);
  if (const int align = GroupValue({HdrLeftBut, HdrCenterBut, HdrRightBut}); align >= 0) o.HeaderAlign = TAlignment(align);
  o.HeaderFont = HeaderFontDialog->Font;
  o.HeaderColor = HeaderFontDialog->Color;
  o.Footer = FooterEdit->text();
  o.FooterMargin = ReadLength(FtrMarginEdit->text(), o.FooterMargin);
  if (const int align = GroupValue({FtrLeftBut, FtrCenterBut, FtrRightBut}); align >= 0) o.FooterAlign = TAlignment(align);
  o.FooterFont = FooterFontDialog->Font;
  o.FooterColor = FooterFontDialog->Color;
}

void TPageSetupForm::ApplyDefaults(TPreviewPrinter& printer) {
  TPageSetupForm dialog(printer);  // its settings load as it is made
  // The order decides which value wins. The printer's present options go in first and the stored
  // defaults over them, so a setting that was never stored keeps the printer's value; the load in
  // the constructor alone would leave such fields empty. showEvent does not run here, so nothing
  // refills the controls afterwards.
  dialog.FillFromOptions();
  dialog.FormSettings1->LoadSettings();
  dialog.WriteToOptions();
}

bool TPageSetupForm::LengthsAreNumbers() {
  // Stops at the first field that cannot be read, so one message appears at a time.
  for (QLineEdit* edit : {LeftEdit, RightEdit, TopEdit, BotEdit, HdrMarginEdit, FtrMarginEdit})
    if (!ParseLength(edit->text())) {
      // Said and shown, not quietly replaced by the old value.
      kw::ui::MessageDlg(QStringLiteral("'%1' is not a valid floating point value").arg(edit->text()),
                         kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
      edit->setFocus();
      edit->selectAll();
      return false;
    }
  return true;
}

void TPageSetupForm::OKButClick() {
  // A refused length leaves the dialog open and the printer's options untouched, as nothing is
  // written before all six have passed.
  if (!LengthsAreNumbers()) return;
  WriteToOptions();
  accept();
}

void TPageSetupForm::PrinterSetupButClick() { kw::ui::PrinterSetupDialog(); }

void TPageSetupForm::PortButClick() {
  PortShape->setVisible(PortBut->isChecked());
  LandShape->setVisible(!PortBut->isChecked());
}

void TPageSetupForm::FontButClick(TFontDialog& dialog, QPushButton& button) {
  // The choice stays in the dialog object and on the button until WriteToOptions copies it to the
  // printer's options.
  if (dialog.Execute()) ShowFont(button, dialog.Font);
}

// Saves what the controls hold to the registry without writing it to the printer's options; that
// still takes OK.
void TPageSetupForm::SetDefaultButClick() {
  if (!LengthsAreNumbers()) return;
  if (kw::ui::MessageDlg(QStringLiteral("Are you sure you want to save these values as the Default Settings?"),
                         kw::ui::TMsgDlgType::mtWarning, kw::ui::mbYesNoCancel) != kw::ui::mrYes)
    return;
  // The lengths go out in the fixed form; the edits show the user's form again afterwards.
  std::vector<std::pair<QLineEdit*, QString>> shown;
  for (QLineEdit* edit : {LeftEdit, RightEdit, TopEdit, BotEdit, HdrMarginEdit, FtrMarginEdit})
    if (const std::optional<double> value = ParseLength(edit->text())) {
      // The text is kept before it is replaced: "1,250" goes out as "1.25" and is "1,250" again at
      // the end.
      shown.emplace_back(edit, edit->text());
      edit->setText(StoredLength(*value));
    }
  // Switched on for this one save; otherwise SaveSettings would write the position alone.
  FormSettings1->SaveValues = true;
  QString failure;
  try {
    FormSettings1->SaveSettings();
  } catch (const std::exception& e) {
    // Just noted here, so that the flag and the edits are restored before the message appears,
    // whether or not the save worked.
    failure = QString::fromUtf8(e.what());
  }
  FormSettings1->SaveValues = false;
  for (const auto& [edit, text] : shown) edit->setText(text);
  if (!failure.isEmpty()) kw::ui::MessageDlg(failure, kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
}

}  // namespace kw::words
