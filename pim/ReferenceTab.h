#pragma once
// The Reference tab of the main window.

#include "controls/FeatureTab.h"

class TReferenceTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab's controls on `sheet`.
  TReferenceTab(TTabSheet* sheet, QObject* owner);
};
