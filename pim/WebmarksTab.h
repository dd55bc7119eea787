#pragma once
// The Webmarks tab of the main window.

#include "controls/FeatureTab.h"

class TWebmarksTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab's controls on `sheet`.
  TWebmarksTab(TTabSheet* sheet, QObject* owner);
};
