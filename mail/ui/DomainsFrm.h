#pragma once
// The list of Internet domain codes: the generic domains, an empty row, then the two-letter
// country codes with their countries.

#include <QString>
#include <utility>
#include <vector>

#include "platform/ui/GradientForm.h"

class QPushButton;
class QTreeWidget;

// The rows of the list, in order: (code, domain).
const std::vector<std::pair<QString, QString>>& DomainCodes();

class TDomainsForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  // Placed 105 pixels below the top of `owner` (the main window), 130 pixels (60 when it is not
  // maximised) left of its right edge.
  explicit TDomainsForm(QWidget* owner = nullptr);

  QTreeWidget* LvDomains;
  QPushButton* BtnOK;
};

// The Email tab's "List of Internet domain codes": the list, shown modally.
void ShowDomainsForm(QWidget* owner);
