#include "utilities/UtilitiesTab.h"

TUtilitiesTab::TUtilitiesTab(TTabSheet* sheet, QObject* owner) : TFeatureTab(sheet, owner) {}
