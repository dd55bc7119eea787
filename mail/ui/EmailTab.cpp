#include "mail/ui/EmailTab.h"

TEmailTab::TEmailTab(TTabSheet* sheet, QObject* owner) : TFeatureTab(sheet, owner) {}
