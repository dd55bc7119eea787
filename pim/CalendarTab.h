#pragma once
// The Calendar tab of the main window.

#include "controls/FeatureTab.h"

class TCalendarTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab's controls on `sheet`.
  TCalendarTab(TTabSheet* sheet, QObject* owner);
};
