#pragma once
// The duration and size texts of the time display.

#include <QChar>
#include <QString>
#include <cstdint>

namespace tw::audio {

// The user's decimal separator; the interface is German, so a locale
// without one of its own (C/POSIX) gets the German comma.
QChar DecimalSeparator();

// 7 s -> "0:07m", 727 s -> "12:07m", 7500 s -> "2:05h", 72 h -> "3 Tage".
QString DurationToStr(int64_t seconds);
// 0 -> "0 Bytes", 1 -> "1 Byte", 1536 -> "1,5 KB" (with `decimalSeparator`).
QString SizeToStr(int64_t bytes, QChar decimalSeparator = DecimalSeparator());
// "h:mm:ss" of a number of seconds (299 -> "0:04:59").
QString SecondsToHms(int64_t seconds);
// A duration as a screen reader should say it: 1 -> "1 Sekunde", 65 ->
// "1 Minute 5 Sekunden", 7260 -> "2 Stunden 1 Minute"; zero parts are left
// out, 0 -> "0 Sekunden".
QString DurationToSpeech(int64_t seconds);

} // namespace tw::audio
