#include "pim/WebmarksTab.h"

TWebmarksTab::TWebmarksTab(TTabSheet* sheet, QObject* owner) : TFeatureTab(sheet, owner) {}
