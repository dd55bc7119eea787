/*
 * Keeps the lines of one memo field in step with its row. The data link calls Load when the data
 * or the active state changes, and asks for Text when the field is to be updated. SetLine changes
 * only the list and marks the link modified; Update wraps such changes in edit and post, and
 * Repair uses it to fill up a short record.
 */
#include "platform/db/SettingsLines.h"

#include "platform/core/Exception.h"
#include "platform/db/Field.h"

#include <stdexcept>

TSettingsLines::TSettingsLines(kw::db::TDataSource* source) {
  link_.SetFieldName(QStringLiteral("Memo1"));
  // The handlers are in place before the source is attached, so a notice sent while attaching
  // finds them.
  link_.OnDataChange = [this] { Load(); };
  link_.OnActiveChange = [this] { Load(); };
  link_.OnUpdateData = [this] {
    if (link_.Field()) link_.Field()->SetAsString(Text());
  };
  link_.SetDataSource(source);
  Load();
}

void TSettingsLines::Load() {
  kw::db::TField* field = link_.Field();
  const QString text = field ? field->AsString() : QString();
  // Splitting an empty text would give one empty line, so it is handled apart. "a\r\nb\r\n" splits
  // into a, b and an empty piece, which is dropped below, leaving two lines.
  lines_ = text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
  // A memo's text ends its last line with a line break; that adds no line.
  if (!lines_.isEmpty() && lines_.last().isEmpty() && text.endsWith(QLatin1String("\r\n"))) lines_.removeLast();
}

void TSettingsLines::SetLine(int index, const QString& text) {
  // Checked before the index, so a line break throws even for a line that does not exist.
  if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
    throw std::invalid_argument("a setting line cannot hold a line break");
  if (index < 0 || index >= lines_.size() || lines_[index] == text) return;
  lines_[index] = text;
  link_.Modified();
}

QString TSettingsLines::SingleLine(QString text) {
  // The pair goes first; otherwise one CR LF would become two blanks.
  return text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

int TSettingsLines::LineAsInteger(int index) const {
  bool ok = false;
  const QString text = Line(index);
  const int value = text.trimmed().toInt(&ok);
  // A missing line reads as empty and so throws too. Blanks around the number are accepted, but
  // the message shows the line untrimmed.
  if (!ok) throw kw::Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return value;
}

int TSettingsLines::IntegerLine(int index, int defaultValue) const {
  bool ok = false;
  const int value = Line(index).trimmed().toInt(&ok);
  return ok ? value : defaultValue;
}

namespace {

// The installed record's value of a line: the editor font, the modem and the counters start set.
QString InstalledLine(int index) {
  switch (index) {
    case 4:
      return QStringLiteral("Times New Roman");
    case 5:
      return QStringLiteral("12");
    case 9:
      return QStringLiteral("1");
    case 6:
    case 7:
    case 8:
    case 15:
    case 25:
    case 29:
      return QStringLiteral("0");
    default:
      return {};
  }
}

}  // namespace

bool TSettingsLines::Repair() {
  if (lines_.size() >= kLineCount || !link_.DataSet()) return false;
  Update([](TSettingsLines& lines) {
    for (int index = int(lines.lines_.size()); index < kLineCount; ++index) lines.lines_.append(InstalledLine(index));
    lines.link_.Modified();
  });
  return true;
}

void TSettingsLines::Update(const std::function<void(TSettingsLines&)>& change) {
  kw::db::TDataSet* table = link_.DataSet();
  if (!table) return;
  // Comes before `change`, because entering edit mode reloads the lines and would discard anything
  // written earlier.
  table->Edit();
  link_.Reset();
  try {
    change(*this);
    table->Post();
  } catch (...) {
    // Reached when Post fails as well as when `change` throws.
    table->Cancel();
    throw;
  }
}
