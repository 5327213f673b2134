// --help and --version: which command lines they answer and what they say.

#include "app/InfoOptions.h"
#include "util/BuildValues.h"

#include <gtest/gtest.h>

namespace tw::app {
namespace {

TEST(InfoOptions, AnswersOnlyHelpAndVersion) {
  enum class Answer { None, Help, Version };
  struct Case {
    QStringList arguments;
    Answer answer;
  };
  const Case cases[] = {
      {{}, Answer::None},
      {{QStringLiteral("--help")}, Answer::Help},
      {{QStringLiteral("-h")}, Answer::Help},
      {{QStringLiteral("--version")}, Answer::Version},
      {{QStringLiteral("-V")}, Answer::Version},
      // The first of them wins, wherever it stands.
      {{QStringLiteral("aufnahme.wav"), QStringLiteral("--version"), QStringLiteral("--help")},
       Answer::Version},
      // Everything else stays for the window and a running instance.
      {{QStringLiteral("aufnahme.wav")}, Answer::None},
      {{QStringLiteral("--hilfe")}, Answer::None},
      {{QStringLiteral("-help")}, Answer::None},
      {{QStringLiteral("--Help")}, Answer::None},
  };
  const QString version =
      QStringLiteral("Tonwiege ") + QString::fromUtf8(util::build::ProgramVersion);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    const std::optional<QString> text = InfoOptionText(c.arguments);
    ASSERT_EQ(text.has_value(), c.answer != Answer::None);
    if (!text)
      continue;
    EXPECT_TRUE(text->startsWith(version + u'\n')) << text->toStdString();
    EXPECT_TRUE(text->endsWith(u'\n'));
    EXPECT_EQ(text->contains(QStringLiteral("Aufruf: tonwiege")), c.answer == Answer::Help);
    if (c.answer == Answer::Help) {
      for (const char *said : {"--help", "--version", "Strg+A", "Strg+W", "Strg+S",
                               util::build::ContactMail, util::build::HomepageUrl})
        EXPECT_TRUE(text->contains(QString::fromUtf8(said))) << said;
    }
  }
}

} // namespace
} // namespace tw::app
