// The command line: which arguments --help, --version and an unknown option
// answer on the terminal, what they say, and what is left to the window.

#include "app/InfoOptions.h"
#include "util/BuildValues.h"

#include <gtest/gtest.h>

namespace tw::app {
namespace {

TEST(InfoOptions, AnswersHelpVersionAndUnknownOptions) {
  enum class Answer { Window, Help, Version, Unknown };
  struct Case {
    QStringList arguments;
    Answer answer;
    const char *unknown = nullptr; // the option the error line names
  };
  const Case cases[] = {
      {{}, Answer::Window},
      {{QStringLiteral("--help")}, Answer::Help},
      {{QStringLiteral("-h")}, Answer::Help},
      {{QStringLiteral("--version")}, Answer::Version},
      {{QStringLiteral("-V")}, Answer::Version},
      // The first of them wins, wherever it stands.
      {{QStringLiteral("aufnahme.wav"), QStringLiteral("--version"), QStringLiteral("--help")},
       Answer::Version},
      {{QStringLiteral("--bogus"), QStringLiteral("--help")}, Answer::Unknown, "--bogus"},
      {{QStringLiteral("--help"), QStringLiteral("--bogus")}, Answer::Help},
      // Options this program does not know, spelt nearly right or not at all.
      {{QStringLiteral("--bogus")}, Answer::Unknown, "--bogus"},
      {{QStringLiteral("--hilfe")}, Answer::Unknown, "--hilfe"},
      {{QStringLiteral("-help")}, Answer::Unknown, "-help"},
      {{QStringLiteral("--Help")}, Answer::Unknown, "--Help"},
      {{QStringLiteral("-x")}, Answer::Unknown, "-x"},
      {{QStringLiteral("--version=2")}, Answer::Unknown, "--version=2"},
      // The toolkit's own options, with their values, stay for it.
      {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, Answer::Window},
      {{QStringLiteral("--platform"), QStringLiteral("xcb"), QStringLiteral("-reverse")},
       Answer::Window},
      {{QStringLiteral("-style"), QStringLiteral("--bogus")}, Answer::Window},
      {{QStringLiteral("-reverse"), QStringLiteral("--bogus")}, Answer::Unknown, "--bogus"},
      {{QStringLiteral("-qmljsdebugger=port:1234")}, Answer::Window},
      // Arguments that are not options open the window as before.
      {{QStringLiteral("aufnahme.wav")}, Answer::Window},
      {{QStringLiteral("-")}, Answer::Window},
      {{QStringLiteral("--"), QStringLiteral("--bogus")}, Answer::Window},
  };
  const QString version =
      QStringLiteral("Tonwiege ") + QString::fromUtf8(util::build::ProgramVersion);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    const std::optional<TInfoAnswer> answer = InfoOptionAnswer(c.arguments);
    ASSERT_EQ(answer.has_value(), c.answer != Answer::Window);
    if (!answer)
      continue;
    const QString &text = answer->Text;
    EXPECT_TRUE(text.endsWith(u'\n'));
    EXPECT_EQ(answer->ExitCode, c.answer == Answer::Unknown ? 2 : 0);
    EXPECT_EQ(answer->ToStdError, c.answer == Answer::Unknown);
    EXPECT_EQ(text.contains(QStringLiteral("Aufruf: tonwiege")), c.answer != Answer::Version);
    if (c.answer == Answer::Unknown) {
      EXPECT_TRUE(text.startsWith(QStringLiteral("tonwiege: unbekannte Option \u201E") +
                                  QString::fromUtf8(c.unknown) + QStringLiteral("\u201C\n")))
          << text.toStdString();
      continue;
    }
    EXPECT_TRUE(text.startsWith(version + u'\n')) << text.toStdString();
    if (c.answer == Answer::Help) {
      for (const char *said : {"--help", "--version", "Strg+A", "Strg+W", "Strg+S",
                               util::build::ContactMail, util::build::HomepageUrl})
        EXPECT_TRUE(text.contains(QString::fromUtf8(said))) << said;
    }
  }
}

} // namespace
} // namespace tw::app
