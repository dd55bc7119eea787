#pragma once
// MS-DOS packed date and time (zip headers, fax and installer archives): two 16-bit words,
// date = (year-1980)<<9 | month<<5 | day, time = hour<<11 | minute<<5 | second/2, local time.

#include <QDateTime>
#include <cstdint>

namespace kw::files {

// Date in the high word, time in the low word, as FileTimeToDosDateTime packs them together.
uint32_t DateTimeToDos(const QDateTime& local);
// An invalid date or time (month 0, day 0, hour 24...) gives an invalid QDateTime.
QDateTime DosToDateTime(uint32_t dos);
inline uint16_t DosDate(uint32_t dos) { return static_cast<uint16_t>(dos >> 16); }
inline uint16_t DosTime(uint32_t dos) { return static_cast<uint16_t>(dos & 0xFFFF); }
inline uint32_t MakeDos(uint16_t date, uint16_t time) { return uint32_t(date) << 16 | time; }

}  // namespace kw::files
