/*
 * Stores the sheet and leaves the lifetime to the QObject owner.
 */
#include "controls/FeatureTab.h"

TFeatureTab::TFeatureTab(TTabSheet* sheet, QObject* owner) : QObject(owner), sheet_(sheet) {}
