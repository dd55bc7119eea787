/*
 * Shows a fixed list of Internet domain codes in a modal window that is only read, never edited.
 * The first call of DomainCodes turns a compiled-in table into pairs of strings, and later calls
 * hand out the same vector. The TDomainsForm constructor makes one row for each pair, in table
 * order, then sizes the window and places it against its owner. ShowDomainsForm builds a fresh
 * form each time it is called, so only the strings outlive a closed window.
 */
#include "mail/ui/DomainsFrm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::ui::Named;

// The vector is a function-local static filled by a lambda that runs once, on the first call, so
// the returned reference stays good until the program's statics are destroyed. Callers get it
// const, and every opening of the form reads the same rows.
const std::vector<std::pair<QString, QString>>& DomainCodes() {
  // Country names as the list of country code domains had them (some by their former names).
  static const std::vector<std::pair<QString, QString>> codes = [] {
    // Row order here is row order on screen, since neither this function nor the form sorts. The
    // pair of empty strings is a real row: it becomes an item with two blank cells that parts the
    // generic domains from the country codes.
    const char* const rows[][2] = {
        {"arpa", "Old-style Arpanet"},
        {"com", "Commercial, mainly US"},
        {"edu", "US Educational"},
        {"gov", "US Government"},
        {"int", "International"},
        {"mil", "US Military"},
        {"nato", "Nato field"},
        {"net", "Network"},
        {"org", "Non-profit organizations"},
        {"", ""},
        {"ad", "Andorra"},
        {"ae", "United Arab Emirates"},
        {"af", "Afghanistan"},
        {"ag", "Antigua and Barbuda"},
        {"ai", "Anguilla"},
        {"al", "Albania"},
        {"am", "Armenia"},
        {"an", "Netherlands Antilles"},
        {"ao", "Angola"},
        {"aq", "Antarctica"},
        {"ar", "Argentina"},
        {"as", "American Samoa"},
        {"at", "Austria"},
        {"au", "Australia"},
        {"aw", "Aruba"},
        {"az", "Azerbaijan"},
        {"ba", "Bosnia and Herzegovina"},
        {"bb", "Barbados"},
        {"bd", "Bangladesh"},
        {"be", "Belgium"},
        {"bf", "Burkina Faso"},
        {"bg", "Bulgaria"},
        {"bh", "Bahrain"},
        {"bi", "Burundi"},
        {"bj", "Benin"},
        {"bm", "Bermuda"},
        {"bn", "Brunei Darussalam"},
        {"bo", "Bolivia"},
        {"br", "Brazil"},
        {"bs", "Bahamas"},
        {"bt", "Bhutan"},
        {"bv", "Bouvet Island"},
        {"bw", "Botswana"},
        {"by", "Belarus"},
        {"bz", "Belize"},
        {"ca", "Canada"},
        {"cc", "Cocos (Keeling) Islands"},
        {"cf", "Central African Republic"},
        {"cg", "Congo"},
        {"ch", "Switzerland"},
        {"ci", "Cote D'Ivoire (Ivory Coast)"},
        {"ck", "Cook Islands"},
        {"cl", "Chile"},
        {"cm", "Cameroon"},
        {"cn", "China"},
        {"Co", "Colombia"},
        {"cr", "Costa Rica"},
        {"cs", "Czechoslovakia (former)"},
        {"cu", "Cuba"},
        {"cv", "Cape Verde"},
        {"cx", "Christmas Island"},
        {"cy", "Cyprus"},
        {"cz", "Czech Republic"},
        {"de", "Germany"},
        {"dj", "Djibouti"},
        {"dk", "Denmark"},
        {"dm", "Dominica"},
        {"do", "Dominican Republic"},
        {"dz", "Algeria"},
        {"ec", "Ecuador"},
        {"ee", "Estonia"},
        {"eg", "Egypt"},
        {"eh", "Western Sahara"},
        {"es", "Spain"},
        {"et", "Ethiopia"},
        {"fi", "Finland"},
        {"fj", "Fiji"},
        {"fk", "Falkland Islands (Malvinas)"},
        {"fm", "Micronesia"},
        {"fo", "Faroe Islands"},
        {"fr", "France"},
        {"fx", "France, Metropolitan"},
        {"ga", "Gabon"},
        {"gb", "Great Britain (UK)"},
        {"gd", "Grenada"},
        {"ge", "Georgia"},
        {"gf", "French Guiana"},
        {"gh", "Ghana"},
        {"gi", "Gibraltar"},
        {"gl", "Greenland"},
        {"gm", "Gambia"},
        {"gn", "Guinea"},
        {"gp", "Guadeloupe"},
        {"gq", "Equatorial Guinea"},
        {"gr", "Greece"},
        {"gs", "S. Georgia and S. Sandwich Isls."},
        {"gt", "Guatemala"},
        {"gu", "Guam"},
        {"gw", "Guinea-Bissau"},
        {"gy", "Guyana"},
        {"hk", "Hong Kong"},
        {"hm", "Heard and McDonald Islands"},
        {"hn", "Honduras"},
        {"hr", "Croatia (Hrvatska)"},
        {"ht", "Haiti"},
        {"hu", "Hungary"},
        {"id", "Indonesia"},
        {"ie", "Ireland"},
        {"il", "Israel"},
        {"in", "India"},
        {"io", "British Indian Ocean Territory"},
        {"iq", "Iraq"},
        {"ir", "Iran"},
        {"is", "Iceland"},
        {"it", "Italy"},
        {"jm", "Jamaica"},
        {"jo", "Jordan"},
        {"jp", "Japan"},
        {"ke", "Kenya"},
        {"kg", "Kyrgyzstan"},
        {"kh", "Cambodia"},
        {"ki", "Kiribati"},
        {"km", "Comoros"},
        {"kn", "Saint Kitts and Nevis"},
        {"kp", "Korea (North)"},
        {"kr", "Korea (South)"},
        {"kw", "Kuwait"},
        {"ky", "Cayman Islands"},
        {"kz", "Kazakhstan"},
        {"la", "Laos"},
        {"lb", "Lebanon"},
        {"lc", "Saint Lucia"},
        {"li", "Liechtenstein"},
        {"lk", "Sri Lanka"},
        {"lr", "Liberia"},
        {"ls", "Lesotho"},
        {"lt", "Lithuania"},
        {"lu", "Luxembourg"},
        {"lv", "Latvia"},
        {"ly", "Libya"},
        {"ma", "Morocco"},
        {"mc", "Monaco"},
        {"md", "Moldova"},
        {"mg", "Madagascar"},
        {"mh", "Marshall Islands"},
        {"mk", "Macedonia"},
        {"ml", "Mali"},
        {"mm", "Myanmar"},
        {"mn", "Mongolia"},
        {"mo", "Macau"},
        {"mp", "Northern Mariana Islands"},
        {"mq", "Martinique"},
        {"mr", "Mauritania"},
        {"ms", "Montserrat"},
        {"mt", "Malta"},
        {"mu", "Mauritius"},
        {"mv", "Maldives"},
        {"mw", "Malawi"},
        {"mx", "Mexico"},
        {"my", "Malaysia"},
        {"mz", "Mozambique"},
        {"na", "Namibia"},
        {"nc", "New Caledonia"},
        {"ne", "Niger"},
        {"nf", "Norfolk Island"},
        {"ng", "Nigeria"},
        {"ni", "Nicaragua"},
        {"nl", "Netherlands"},
        {"no", "Norway"},
        {"np", "Nepal"},
        {"nr", "Nauru"},
        {"nt", "Neutral Zone"},
        {"nu", "Niue"},
        {"nz", "New Zealand"},
        {"om", "Oman"},
        {"pa", "Panama"},
        {"pe", "Peru"},
        {"pf", "French Polynesia"},
        {"pg", "Papua New Guinea"},
        {"ph", "Philippines"},
        {"pk", "Pakistan"},
        {"pl", "Poland"},
        {"pm", "St. Pierre and Miquelon"},
        {"pn", "Pitcairn"},
        {"pr", "Puerto Rico"},
        {"pt", "Portugal"},
        {"pw", "Palau"},
        {"py", "Paraguay"},
        {"qa", "Qatar"},
        {"re", "Reunion"},
        {"ro", "Romania"},
        {"ru", "Russian Federation"},
        {"rw", "Rwanda"},
        {"sa", "Saudi Arabia"},
        {"sb", "Solomon Islands"},
        {"sc", "Seychelles"},
        {"sd", "Sudan"},
        {"se", "Sweden"},
        {"sg", "Singapore"},
        {"sh", "St. Helena"},
        {"si", "Slovenia"},
        {"sj", "Svalbard and Jan Mayen Islands"},
        {"sk", "Slovak Republic"},
        {"sl", "Sierra Leone"},
        {"sm", "San Marino"},
        {"sn", "Senegal"},
        {"so", "Somalia"},
        {"sr", "Suriname"},
        {"st", "Sao Tome and Principe"},
        {"su", "Former USSR"},
        {"sv", "El Salvador"},
        {"sy", "Syria"},
        {"sz", "Swaziland"},
        {"tc", "Turks and Caicos Islands"},
        {"td", "Chad"},
        {"tf", "French Southern Territories"},
        {"tg", "Togo"},
        {"th", "Thailand"},
        {"tj", "Tajikistan"},
        {"tk", "Tokelau"},
        {"tm", "Turkmenistan"},
        {"tn", "Tunisia"},
        {"to", "Tonga"},
        {"tp", "East Timor"},
        {"tr", "Turkey"},
        {"tt", "Trinidad and Tobago"},
        {"tv", "Tuvalu"},
        {"tw", "Taiwan"},
        {"tz", "Tanzania"},
        {"ua", "Ukraine"},
        {"ug", "Uganda"},
        {"uk", "United Kingdom"},
        {"um", "US Minor Outlying Islands"},
        {"us", "United States"},
        {"uy", "Uruguay"},
        {"uz", "Uzbekistan"},
        {"va", "Vatican City State (Holy See)"},
        {"vc", "Saint Vincent and the Grenadines"},
        {"ve", "Venezuela"},
        {"vg", "Virgin Islands (British)"},
        {"vi", "Virgin Islands (U.S.)"},
        {"vn", "Viet Nam"},
        {"vu", "Vanuatu"},
        {"wf", "Wallis and Futuna Islands"},
        {"ws", "Samoa"},
        {"ye", "Yemen"},
        {"yt", "Mayotte"},
        {"yu", "Yugoslavia"},
        {"za", "South Africa"},
        {"zm", "Zambia"},
        {"zr", "Zaire"},
        {"zw", "Zimbabwe"},
    };
    std::vector<std::pair<QString, QString>> list;
    // Each byte becomes one character, so the table's text has to stay within Latin-1. An accented
    // letter saved as two UTF-8 bytes would show as two wrong characters.
    for (const auto& row : rows) list.emplace_back(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
    return list;
  }();
  return codes;
}

// The order matters at the end: the placement subtracts width(), so it has to follow resize.
// Without an owner the form is complete but its position is left unset.
TDomainsForm::TDomainsForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("DomainsForm"));
  setWindowTitle(QStringLiteral("  Internet Domain Codes"));
  // This replaces the whole set of window flags. CustomizeWindowHint drops the default title bar
  // buttons, so only the title and the close button asked for here remain. It belongs before the
  // form is shown, as Qt hides a visible window whose flags change.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  LvDomains = Named<QTreeWidget>("LvDomains", this);
  // The list is flat, so no room is kept for expand arrows, which would eat into the narrow Code
  // column.
  LvDomains->setRootIsDecorated(false);
  LvDomains->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LvDomains->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Domain")});
  // A tree's header lets the user drag its columns by default; this keeps Code to the left of
  // Domain.
  LvDomains->header()->setSectionsMovable(false);
  LvDomains->setColumnWidth(0, 40);
  // A starting width: a tree's last column stretches by default, so Domain also takes whatever
  // room the window leaves over.
  LvDomains->setColumnWidth(1, 180);
  // Both columns in view beside the scroll bar, whatever the style's frame and bar take.
  LvDomains->setMinimumWidth(40 + 180 + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * LvDomains->frameWidth());
  QList<QTreeWidgetItem*> items;
  // The items are made without a parent, so nothing is shown or owned yet.
  for (const auto& [code, domain] : DomainCodes()) items.append(new QTreeWidgetItem({code, domain}));
  // One call puts all rows in as a single insertion instead of one update per row. The tree owns
  // the items from here and deletes them with itself.
  LvDomains->addTopLevelItems(items);
  BtnOK = Named<QPushButton>("BtnOK", QStringLiteral("OK"), this);
  BtnOK->setDefault(true);
  // ShowDomainsForm ignores the result, so there OK and the close button come to the same thing.
  connect(BtnOK, &QPushButton::clicked, this, [this] { SetModalResult(kw::ui::mrOk); });
  auto* buttons = new QHBoxLayout;
  // Equal stretches on both sides keep OK centred at any width.
  buttons->addStretch(1);
  buttons->addWidget(BtnOK);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  // The list has the only stretch factor, so extra height goes to it and the button row keeps its
  // own.
  layout->addWidget(LvDomains, 1);
  layout->addLayout(buttons);
  resize(241, 273);
  if (!owner) return;
  // For a top-level window geometry() is in screen coordinates and leaves out the title bar. A
  // child widget's would be relative to its parent, so the owner should be a window.
  const QRect main = owner->geometry();
  const int margin = owner->isMaximized() ? 130 : 60;
  // An owner at left 100, top 20 and 1000 wide, not maximised, puts a form 241 wide at x = 100 +
  // 1000 - 241 - 60 = 799 and y = 20 + 105 = 125.
  move(main.left() + main.width() - width() - margin, main.top() + 105);
}

// The form lives on the stack, so its list and button go when this returns. A null owner is
// accepted and only skips the placement.
void ShowDomainsForm(QWidget* owner) {
  TDomainsForm form(owner);
  kw::ui::ShowModal(form);
}
