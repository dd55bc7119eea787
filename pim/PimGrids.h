#pragma once
// The read-only row-select grids of the personal-data tabs and their Delete key.

#include <functional>
#include <vector>

#include "platform/dbctrls/DBGrid.h"

// A read-only grid named `name` that selects whole rows, with bold titles over `columns`.
kw::dbctrls::TDBGrid* ReadOnlyGrid(const char* name, QWidget* parent, std::vector<kw::dbctrls::TColumn> columns);

// The date field `field` of `data` shows in the locale's short date form; it is stored unchanged.
void ShowDateInLocale(kw::db::TDataSet& data, const QString& field);

// The locale's short date form with the year in four digits, for date edits: a typed year then
// never has to guess its century.
QString EditDateFormat();

// The Delete key in `grid` runs `handler` (the tab's delete button); other keys go to the grid.
void OnDeleteKey(QWidget* grid, std::function<void()> handler);
