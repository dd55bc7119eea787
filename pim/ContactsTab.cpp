#include "pim/ContactsTab.h"

TContactsTab::TContactsTab(TTabSheet* sheet, QObject* owner) : TFeatureTab(sheet, owner) {}
