/*
 * Sets up the grids and date formats of the personal-data tabs. The date helpers take the locale's
 * short form when called, so a later locale change needs another call.
 */
#include "pim/PimGrids.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>

#include "platform/ui/Named.h"

namespace {

class TDeleteKeyFilter : public QObject {
 public:
  TDeleteKeyFilter(std::function<void()> handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Delete)
      return QObject::eventFilter(watched, event);
    // Returning true afterwards keeps the grid from handling Delete as well.
    handler_();
    return true;
  }

 private:
  std::function<void()> handler_;
};

}  // namespace

kw::dbctrls::TDBGrid* ReadOnlyGrid(const char* name, QWidget* parent, std::vector<kw::dbctrls::TColumn> columns) {
  auto* grid = kw::ui::Named<kw::dbctrls::TDBGrid>(name, parent);
  grid->SetReadOnly(true);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  QFont bold = grid->horizontalHeader()->font();
  bold.setBold(true);
  grid->horizontalHeader()->setFont(bold);
  grid->SetColumns(std::move(columns));
  return grid;
}

void OnDeleteKey(QWidget* grid, std::function<void()> handler) {
  // The grid is the filter's parent, so the filter and its handler live exactly as long as the
  // grid.
  grid->installEventFilter(new TDeleteKeyFilter(std::move(handler), grid));
}

void ShowDateInLocale(kw::db::TDataSet& data, const QString& field) {
  // A data set without this field is left alone.
  if (kw::db::TField* date = data.FindField(field)) date->SetDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
}

QString EditDateFormat() {
  QString format = QLocale().dateFormat(QLocale::ShortFormat);
  // "M/d/yy" becomes "M/d/yyyy". The check matters because replacing inside "yyyy" would double it
  // to eight letters.
  if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  return format;
}
