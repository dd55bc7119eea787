#pragma once
// One feature tab of the main window: it builds its controls on the tab's sheet and holds the tab's
// handlers. The main window owns one per tab and runs the three hooks, in tab order, at its own
// creation, first showing and closing.

#include <QObject>

class TTabSheet;

class TFeatureTab : public QObject {
  Q_OBJECT
 public:
  // `sheet` is the main window's page of this tab; `owner` (the main window) frees the tab.
  TFeatureTab(TTabSheet* sheet, QObject* owner);

  TTabSheet* Sheet() const { return sheet_; }

  // At the main window's creation, after every tab is built; the data module does not exist yet.
  virtual void FormCreate() {}
  // At the main window's first showing; the data module and the settings window exist.
  virtual void FormShow() {}
  // At the main window's closing, before anything is ended: the tab's questions to the user; a
  // kw::EAbort keeps the window open and ends nothing.
  virtual void FormCloseQuery() {}
  // At the main window's closing, once it will close; a kw::EAbort keeps the window open and skips
  // the rest.
  virtual void FormClose() {}

 private:
  TTabSheet* sheet_;
};
