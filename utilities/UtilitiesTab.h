#pragma once
// The Utilities tab of the main window.

#include "controls/FeatureTab.h"

class TUtilitiesTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab's controls on `sheet`.
  TUtilitiesTab(TTabSheet* sheet, QObject* owner);
};
