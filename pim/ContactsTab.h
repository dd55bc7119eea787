#pragma once
// The Contacts tab of the main window.

#include "controls/FeatureTab.h"

class TContactsTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab's controls on `sheet`.
  TContactsTab(TTabSheet* sheet, QObject* owner);
};
