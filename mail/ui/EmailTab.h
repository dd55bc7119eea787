#pragma once
// The Email tab of the main window.

#include "controls/FeatureTab.h"

class TEmailTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab's controls on `sheet`.
  TEmailTab(TTabSheet* sheet, QObject* owner);
};
