#pragma once
// The settings record seen as lines: Memo1 of the current refdocs row (the data module keeps refdocs
// filtered to "SetupRecord"), one setting per line, separated by CR LF. Reading a line that does not
// exist gives an empty text; writing one has no effect. Writes stay in these lines until the row is
// posted; putting the row into edit mode reloads the lines from the stored row, so every writer goes:
// edit the row, write lines, post.

#include <QStringList>

#include "platform/db/DataSource.h"

class TSettingsLines {
 public:
  explicit TSettingsLines(kw::db::TDataSource* source);

  int Count() const { return static_cast<int>(lines_.size()); }
  QString Line(int index) const { return lines_.value(index); }
  // A line never holds a line break, which would shift every later setting: throws
  // std::invalid_argument for one (the writer must make the text one line first).
  void SetLine(int index, const QString& text);
  // `text` as one line: each line break (CR LF, CR or LF) becomes a blank.
  static QString SingleLine(QString text);
  // The line as a whole number; throws kw::Exception "'<text>' is not a valid integer value" when it
  // is not one, as the class library's conversion does.
  int LineAsInteger(int index) const;
  // The line as a whole number, or `defaultValue` when it is not one.
  int IntegerLine(int index, int defaultValue) const;
  // The memo text: every line followed by CR LF, as the record is stored.
  QString Text() const { return lines_.isEmpty() ? QString() : lines_.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

  // Edit, change, post: the protocol of every writer outside the settings window. Cancels the edit
  // when `change` throws, and rethrows.
  void Update(const std::function<void(TSettingsLines&)>& change);

  // The lines of the installed record.
  static constexpr int kLineCount = 150;
  // Gives the lines a damaged record lacks (all of them when the memo is empty) the values of the
  // installed record and stores them, so that their writers work again. True when a line was
  // missing; throws the database's error when the row cannot be stored.
  bool Repair();

 private:
  void Load();
  kw::db::TFieldDataLink link_;
  QStringList lines_;
};
