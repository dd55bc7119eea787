/*
 * Converts time stamps to day numbers and back by way of UTC. SetFileDate and CompareFileDates
 * both go through NumberToDateTime, so the noise of a binary fraction is rounded off before a date
 * is used.
 */
#include "installer/FileDates.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace kw::installer {
namespace {

constexpr qint64 kMsPerDay = 86400000;
const QDate& Epoch() {
  static const QDate epoch(1899, 12, 30);
  return epoch;
}

}  // namespace

double DateTimeToNumber(const QDateTime& when) {
  const QDateTime t = when.toUTC();
  return double(Epoch().daysTo(t.date())) + double(t.time().msecsSinceStartOfDay()) / kMsPerDay;
}

QDateTime NumberToDateTime(double value) {
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return {};
  // Rounding down keeps the time of day positive before the epoch: -1.25 gives day -2 and 0.75, so
  // 28 December 1899, 18:00.
  qint64 days = qint64(std::floor(value));
  qint64 ms = std::llround((value - double(days)) * kMsPerDay / 1000.0) * 1000;
  // Less than half a second before midnight rounds up to a full day, which QTime cannot hold.
  if (ms >= kMsPerDay) {
    ++days;
    ms -= kMsPerDay;
  }
  return QDateTime(Epoch().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

std::optional<double> FileDateOf(const QString& path) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QDateTime modified = QFileInfo(file).lastModified();
  if (!modified.isValid()) return std::nullopt;
  // The archive's 2-second step, taken down as a FAT time stamp takes it.
  const qint64 seconds = modified.toSecsSinceEpoch();
  // The added 2 makes the remainder 0 or 1 before 1970 too: 7 becomes 6, -3 becomes -4.
  return DateTimeToNumber(QDateTime::fromSecsSinceEpoch(seconds - (seconds % 2 + 2) % 2, Qt::UTC));
}

bool SetFileDate(const QString& path, double value) {
  const QDateTime when = NumberToDateTime(value);
  if (!when.isValid()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  return file.setFileTime(when, QFileDevice::FileModificationTime);
}

int CompareFileDates(double a, double b) {
  const qint64 x = NumberToDateTime(a).toSecsSinceEpoch();
  const qint64 y = NumberToDateTime(b).toSecsSinceEpoch();
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace kw::installer
