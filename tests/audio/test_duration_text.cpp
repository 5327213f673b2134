/*
 * Table-driven checks of the German duration and size formatters: each case pairs an input with
 * its exact expected text, and the input is streamed into the failure message.
 */
#include "audio/DurationText.h"

#include <gtest/gtest.h>

namespace tw::audio {
namespace {

// Under 3600 s the text is minutes:seconds with "m", under 259200 s (72 h) hours:minutes with "h",
// then whole days, so 1000000 s (about 11.6 days) gives "11 Tage".
TEST(DurationTextTest, DurationToStr) {
  const std::pair<int64_t, const char *> cases[] = {
      {0, "0:00m"},    {7, "0:07m"},       {59, "0:59m"},      {60, "1:00m"},
      {727, "12:07m"}, {3599, "59:59m"},   {3600, "1:00h"},    {3661, "1:01h"},
      {7500, "2:05h"}, {259199, "71:59h"}, {259200, "3 Tage"}, {1000000, "11 Tage"},
  };
  for (const auto &[seconds, text] : cases)
    EXPECT_EQ(DurationToStr(seconds), QString::fromUtf8(text)) << seconds;
}

// The separator comes from the caller; 1536 = 1.5 × 1024 gives "1,5 KB", and both int64 extremes
// come out as 8 EB with their sign.
TEST(DurationTextTest, SizeToStrWithGermanComma) {
  const std::pair<int64_t, const char *> cases[] = {
      {0, "0 Bytes"},       {1, "1 Byte"},          {2, "2 Bytes"},          {1023, "1023 Bytes"},
      {1024, "1 KB"},       {1536, "1,5 KB"},       {-1, "-1 Byte"},         {-1536, "-1,5 KB"},
      {44, "44 Bytes"},     {11734000, "11,19 MB"}, {1905120044, "1,77 GB"}, {INT64_MAX, "8 EB"},
      {INT64_MIN, "-8 EB"},
  };
  for (const auto &[bytes, text] : cases)
    EXPECT_EQ(SizeToStr(bytes, u','), QString::fromUtf8(text)) << bytes;
}

// Hours are unpadded and minutes and seconds always take two digits, so 299 s gives 0:04:59.
TEST(DurationTextTest, SecondsToHms) {
  EXPECT_EQ(SecondsToHms(299), QStringLiteral("0:04:59"));
  EXPECT_EQ(SecondsToHms(5400), QStringLiteral("1:30:00"));
  EXPECT_EQ(SecondsToHms(0), QStringLiteral("0:00:00"));
}

// Parts that are zero are left out (7260 s gives no seconds), a count of 1 takes the singular, and
// negative input reads as 0 seconds.
TEST(DurationTextTest, DurationToSpeechSaysEveryPartInWords) {
  const std::pair<int64_t, const char *> cases[] = {
      {0, "0 Sekunden"},           {1, "1 Sekunde"},
      {12, "12 Sekunden"},         {60, "1 Minute"},
      {65, "1 Minute 5 Sekunden"}, {121, "2 Minuten 1 Sekunde"},
      {3600, "1 Stunde"},          {7260, "2 Stunden 1 Minute"},
      {10800, "3 Stunden"},        {3601, "1 Stunde 1 Sekunde"},
      {-5, "0 Sekunden"},
  };
  for (const auto &[seconds, text] : cases)
    EXPECT_EQ(DurationToSpeech(seconds), QString::fromUtf8(text)) << seconds;
}

} // namespace
} // namespace tw::audio
