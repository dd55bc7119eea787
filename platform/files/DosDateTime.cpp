/*
 * Packs a local date and time into one 32-bit DOS value and unpacks it again, clamping what the
 * format cannot hold on the way in and giving an invalid QDateTime for bad fields on the way out.
 */
#include "platform/files/DosDateTime.h"

namespace kw::files {

uint32_t DateTimeToDos(const QDateTime& local) {
  const QDateTime t = local.toLocalTime();
  const QDate d = t.date();
  const QTime tm = t.time();
  // DOS dates start at 1980 and end at 2107; clamp outside that range.
  if (!t.isValid() || d.year() < 1980) return MakeDos((0 << 9) | (1 << 5) | 1, 0);
  if (d.year() > 2107) return MakeDos(uint16_t((127 << 9) | (12 << 5) | 31), uint16_t((23 << 11) | (59 << 5) | 29));
  const auto date = static_cast<uint16_t>(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
  // Seconds are halved to fit five bits, so 13:45:31 stores 15 and unpacks as 13:45:30.
  const auto time = static_cast<uint16_t>((tm.hour() << 11) | (tm.minute() << 5) | (tm.second() / 2));
  return MakeDos(date, time);
}

QDateTime DosToDateTime(uint32_t dos) {
  const uint16_t date = DosDate(dos);
  const uint16_t time = DosTime(dos);
  const QDate d(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
  const QTime t(time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  if (!d.isValid() || !t.isValid()) return {};
  return QDateTime(d, t, Qt::LocalTime);
}

}  // namespace kw::files
