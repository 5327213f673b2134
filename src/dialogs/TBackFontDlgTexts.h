#pragma once
// Every text of the font and colour dialog, with German defaults, so that a
// caller can supply other texts.  Patterns: FontSizeCaption takes the size
// range (%1, %2), TolkFontSize the range and the field's text (%1, %2, %3),
// the other Tolk texts one text (%1).

#include "dialogs/TColors.h"

#include <QString>

namespace tw::dialogs {

struct TBackFontDlgTexts {
  QString WindowCaption;
  QString FontColumnCaption;
  QString FontSizeCaption;
  QString BoldCaption;
  QString PreviewText;
  QString OkCaption;
  QString CancelCaption;
  QString InsertCaption;
  QString CopyCaption;
  QString SelectAllCaption;
  QString BackgroundSuffix;
  QString EqualColorsQuestion;
  QString TolkFontName;
  QString TolkFontColor;
  QString TolkFontSize;
  QString TolkBackColor;
  TBackFontDlgColorNames ColorNames;
};

// The built-in German texts.
const TBackFontDlgTexts &DefaultBackFontDlgTexts();

// A copy of ASource in which every empty text (each colour name included)
// is replaced by its default.
TBackFontDlgTexts CompleteBackFontDlgTexts(const TBackFontDlgTexts &ASource);

} // namespace tw::dialogs
