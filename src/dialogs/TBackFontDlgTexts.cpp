/*
 * Builds the dialog's built-in German texts once and fills the gaps of caller-supplied texts from
 * them. MakeDefaults sets every field of a TBackFontDlgTexts. DefaultBackFontDlgTexts keeps that
 * result for the life of the program. CompleteBackFontDlgTexts copies a caller's set and replaces
 * each empty field with its default, so a caller can override only the texts it needs.
 */
#include "dialogs/TBackFontDlgTexts.h"

namespace tw::dialogs {

namespace {

// FontSizeCaption and the Tolk texts keep their %1, %2 and %3 placeholders; the dialog fills them
// in later.
TBackFontDlgTexts MakeDefaults() {
  TBackFontDlgTexts t;
  t.WindowCaption = QStringLiteral("Schrifteinstellungen");
  t.FontColumnCaption = QStringLiteral("Schriftart");
  t.FontSizeCaption = QStringLiteral("Schrift&größe (%1-%2):");
  t.BoldCaption = QStringLiteral("&Fett");
  t.PreviewText = QStringLiteral("Das ist eine Vorschau, wie der Text aussehen wird.");
  t.OkCaption = QStringLiteral("O&K");
  t.CancelCaption = QStringLiteral("&Abbrechen");
  t.InsertCaption = QStringLiteral("Einfügen");
  t.CopyCaption = QStringLiteral("&Kopieren");
  t.SelectAllCaption = QStringLiteral("Alles &markieren");
  t.BackgroundSuffix = QStringLiteral(" (Hintergrund)");
  t.EqualColorsQuestion = QStringLiteral(
      "Schriftfarbe und Hintergrundfarbe sind identisch!\r\nSoll trotzdem fortgesetzt werden?");
  t.TolkFontName = QStringLiteral("Schriftart: %1");
  t.TolkFontColor = QStringLiteral("Schriftfarbe: %1");
  t.TolkFontSize = QStringLiteral("Schriftgröße (%1 bis %2): %3");
  t.TolkBackColor = QStringLiteral("Hintergrundfarbe: %1");
  // The names must stay in the order of kColorTable, because TColors pairs name i with colour i.
  t.ColorNames = {
      QStringLiteral("Schwarz"),  QStringLiteral("Weiß"),       QStringLiteral("Gelb"),
      QStringLiteral("Blau"),     QStringLiteral("Marineblau"), QStringLiteral("Himmelblau"),
      QStringLiteral("Blaugrün"), QStringLiteral("Grün"),       QStringLiteral("Minzgrün"),
      QStringLiteral("Gelbgrün"), QStringLiteral("Olivgrün"),   QStringLiteral("Grau"),
      QStringLiteral("Rot"),      QStringLiteral("Violett"),    QStringLiteral("Lila"),
      QStringLiteral("Silber"),   QStringLiteral("Braun"),
  };
  return t;
}

// Only a truly empty text is replaced; a text of blanks counts as given and stays as it is.
void Complete(QString &AText, const QString &ADefault) {
  if (AText.isEmpty())
    AText = ADefault;
}

} // namespace

const TBackFontDlgTexts &DefaultBackFontDlgTexts() {
  // The function-local static is built on the first call only, so every later call returns the
  // same object.
  static const TBackFontDlgTexts defaults = MakeDefaults();
  return defaults;
}

TBackFontDlgTexts CompleteBackFontDlgTexts(const TBackFontDlgTexts &ASource) {
  const TBackFontDlgTexts &d = DefaultBackFontDlgTexts();
  // The work is done on a copy, so ASource itself is never changed.
  TBackFontDlgTexts t = ASource;
  Complete(t.WindowCaption, d.WindowCaption);
  Complete(t.FontColumnCaption, d.FontColumnCaption);
  Complete(t.FontSizeCaption, d.FontSizeCaption);
  Complete(t.BoldCaption, d.BoldCaption);
  Complete(t.PreviewText, d.PreviewText);
  Complete(t.OkCaption, d.OkCaption);
  Complete(t.CancelCaption, d.CancelCaption);
  Complete(t.InsertCaption, d.InsertCaption);
  Complete(t.CopyCaption, d.CopyCaption);
  Complete(t.SelectAllCaption, d.SelectAllCaption);
  Complete(t.BackgroundSuffix, d.BackgroundSuffix);
  Complete(t.EqualColorsQuestion, d.EqualColorsQuestion);
  Complete(t.TolkFontName, d.TolkFontName);
  Complete(t.TolkFontColor, d.TolkFontColor);
  Complete(t.TolkFontSize, d.TolkFontSize);
  Complete(t.TolkBackColor, d.TolkBackColor);
  // The loop runs to kColorCount, the fixed size of the names array, so every colour name is
  // checked.
  for (int i = 0; i < kColorCount; ++i)
    Complete(t.ColorNames[i], d.ColorNames[i]);
  return t;
}

} // namespace tw::dialogs
