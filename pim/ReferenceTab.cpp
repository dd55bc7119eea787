#include "pim/ReferenceTab.h"

TReferenceTab::TReferenceTab(TTabSheet* sheet, QObject* owner) : TFeatureTab(sheet, owner) {}
