/*
 * Turns second counts and byte counts into short German display texts and spoken phrases. The
 * decimal separator that SizeToStr needs comes from DecimalSeparator, which callers pass in.
 */
#include "audio/DurationText.h"

#include <QLocale>
#include <QStringList>
#include <cmath>
#include <cstdlib>

namespace tw::audio {

// Example: 3725 s gives totalMin 62, min 2 and h 1, so "1:02h". From 72 hours on, only whole days
// show.
QString DurationToStr(int64_t s) {
  const int64_t sec = s % 60;
  const int64_t totalMin = s / 60;
  const int64_t min = totalMin % 60;
  const int64_t h = totalMin / 60;
  if (totalMin == 0)
    return QStringLiteral("0:%1m").arg(sec, 2, 10, QChar(u'0'));
  if (h == 0)
    return QStringLiteral("%1:%2m").arg(min).arg(sec, 2, 10, QChar(u'0'));
  if (h < 72)
    return QStringLiteral("%1:%2h").arg(h).arg(min, 2, 10, QChar(u'0'));
  return QStringLiteral("%1 Tage").arg(h / 24);
}

QString SizeToStr(int64_t n, QChar decimalSeparator) {
  static const char *const kUnits[] = {"Bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
  const bool negative = n < 0;
  // Negating in unsigned arithmetic keeps the most negative int64 in range.
  const uint64_t value = negative ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  QString text;
  if (value == 0) {
    text = QStringLiteral("0 Bytes");
  } else if (value == 1) {
    text = QStringLiteral("1 Byte");
  } else {
    double x = static_cast<double>(value);
    int i = 0;
    // The loop stops at index 8, so kUnits is never overrun. Example: 1536 gives x 1.5 and i 1, so
    // "1.50" is trimmed to "1.5" and becomes "1,5 KB" with a comma.
    while (i < 8 && x >= 1024.0) {
      x /= 1024.0;
      ++i;
    }
    // "#.##": at most two decimals, no trailing zeros.
    QString number = QString::number(std::round(x * 100.0) / 100.0, 'f', 2);
    while (number.endsWith(u'0'))
      number.chop(1);
    if (number.endsWith(u'.'))
      number.chop(1);
    number.replace(u'.', decimalSeparator);
    text = number + u' ' + QLatin1String(kUnits[i]);
  }
  return negative ? u'-' + text : text;
}

QString SecondsToHms(int64_t seconds) {
  if (seconds < 0)
    seconds = 0;
  // Hours are not padded or capped: 3725 gives "1:02:05".
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg((seconds / 60) % 60, 2, 10, QChar(u'0'))
      .arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString DurationToSpeech(int64_t seconds) {
  if (seconds < 0)
    seconds = 0;
  struct Part {
    int64_t count;
    const char *one;
    const char *many;
  };
  const Part parts[] = {{seconds / 3600, "Stunde", "Stunden"},
                        {(seconds / 60) % 60, "Minute", "Minuten"},
                        {seconds % 60, "Sekunde", "Sekunden"}};
  QStringList words;
  for (const Part &part : parts) {
    // Parts that are zero are left out: 3601 gives "1 Stunde 1 Sekunde".
    if (part.count != 0)
      words << QStringLiteral("%1 %2")
                   .arg(part.count)
                   .arg(QLatin1String(part.count == 1 ? part.one : part.many));
  }
  return words.isEmpty() ? QStringLiteral("0 Sekunden") : words.join(u' ');
}

QChar DecimalSeparator() {
  const QLocale system = QLocale::system();
  // The C locale and an empty decimal point both fall back to a comma.
  if (system.language() == QLocale::C)
    return u',';
  const QString point = system.decimalPoint();
  return point.isEmpty() ? QChar(u',') : point.at(0);
}

} // namespace tw::audio
