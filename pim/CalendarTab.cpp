#include "pim/CalendarTab.h"

TCalendarTab::TCalendarTab(TTabSheet* sheet, QObject* owner) : TFeatureTab(sheet, owner) {}
