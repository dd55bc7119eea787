#pragma once
// File dates as the installer keeps them: a date-time number (days since 30 December 1899, the
// fraction being the time of day in UTC, so an archive built in one time zone means the same
// moment in another) taken from the file's time stamp at the 2-second step of the archive
// headers, so dates read from files and from archives compare equal.

#include <QDateTime>
#include <QString>
#include <optional>

namespace kw::installer {

double DateTimeToNumber(const QDateTime& when);
// A UTC date-time rounded to the nearest second; a number out of range gives an invalid QDateTime.
QDateTime NumberToDateTime(double value);

// The date-time number of `path`'s modification time at the 2-second step. The file must open for
// reading (a file locked against reading has no date): nullopt when it does not.
std::optional<double> FileDateOf(const QString& path);

// Sets the modification time of `path` to the date-time number; false on failure.
bool SetFileDate(const QString& path, double value);

// -1, 0, 1 as `a` is earlier than, equal to or later than `b`, compared to the second.
int CompareFileDates(double a, double b);

}  // namespace kw::installer
