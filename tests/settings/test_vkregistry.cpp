// The single-instance command channel with the real key store in a private
// runtime folder: values read and deleted, the key's life, refused folders
// and links, and the watcher handing commands to the user-interface thread.

#include "SettingsTestSupport.h"
#include "TestSupport.h"

#include "settings/RegistryCommandReceiver.h"
#include "settings/VkRegistry.h"
#include "settings/WatchRegistrySettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tw::settings;
using tw::test::ScopedEnv;
using tw::test::TempFolder;
using tw::test::WaitUntil;
using tw::test::settings::FolderEntries;
using tw::test::settings::ReadFileText;
using tw::test::settings::WriteFileText;

const QString kAppName = QStringLiteral("Tonwiege");

mode_t ModeOf(const fs::path &APath) {
  struct stat st {};
  ::lstat(APath.c_str(), &st);
  return st.st_mode & 07777;
}

std::string Str(const QString &AText) { return AText.toStdString(); }

// A runtime folder of the test's own, and the key folder in it.
class Channel : public ::testing::Test {
protected:
  TempFolder runtime;
  ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  const fs::path key = runtime / "Tonwiege";

  // Puts values into the key as another start would: all at once (the key
  // folder is made aside and renamed into place when it does not exist yet),
  // each value whole.
  void PutValues(const std::vector<std::pair<std::string, std::string>> &AValues) {
    const fs::path staging = runtime / "staging";
    fs::create_directory(staging);
    ::chmod(staging.c_str(), 0700);
    for (const auto &[name, text] : AValues)
      WriteFileText(staging / name, text);
    if (::rename(staging.c_str(), key.c_str()) == 0)
      return;
    for (const auto &[name, text] : AValues)
      fs::rename(staging / name, key / name);
    fs::remove(staging);
  }
};

// ---------------------------------------------------------------------------

TEST(RegistryCommands, FieldsKeyPathAndParametersText) {
  const TRegistrySettings focus = SetFocusSettings({});
  EXPECT_EQ(Str(focus.SetFocus), "1");
  EXPECT_TRUE(focus.Parameters.isEmpty() && focus.Close.isEmpty());
  EXPECT_EQ(Str(SetFocusSettings("ja").SetFocus), "ja");
  const TRegistrySettings close = CloseSettings({});
  EXPECT_EQ(Str(close.Close), "1");
  EXPECT_TRUE(close.Parameters.isEmpty() && close.SetFocus.isEmpty());
  EXPECT_EQ(Str(ParametersSettings("a|b").Parameters), "a|b");
  EXPECT_EQ(Str(InitRegistrySettings("p", "s", "c").Close), "c");

  EXPECT_EQ(Str(GetRegistryKeyPath("\\Tonwiege")), "Tonwiege");
  EXPECT_EQ(Str(GetRegistryKeyPath("Tonwiege")), "Tonwiege");
  EXPECT_EQ(Str(GetRegistryKeyPath("\\\\Tonwiege")), "\\Tonwiege");

  struct Case {
    const char *value;
    QStringList arguments; // [0] is the program
    const char *expected;
  };
  const Case cases[] = {
      {"gegeben", {"tonwiege", "a"}, "gegeben"}, {"", {"tonwiege"}, ""},
      {"", {"tonwiege", " a ", "b"}, "a|b"},     {"", {"tonwiege", "a", "  ", "b"}, "a|b"},
      {"", {"tonwiege", "a", " "}, "a|"}, // only the command line's last one goes without "|"
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Str(c.arguments.join(u',')));
    EXPECT_EQ(Str(GetParametersText(c.value, c.arguments)), c.expected);
  }
}

// ---------------------------------------------------------------------------

TEST_F(Channel, ValuesAreWrittenAsUtf8FilesAndReadOnce) {
  EXPECT_EQ(Str(GetRegistryKeyFolder(kAppName)), key.string());
  ASSERT_TRUE(WriteRegistrySettings(kAppName, InitRegistrySettings("Grüße|b", "1", "x")));
  EXPECT_EQ(ModeOf(key), 0700u);
  EXPECT_EQ(FolderEntries(key),
            (std::vector<std::string>{"ProgramClose", "ProgramParameters", "ProgramSetFocus"}));
  EXPECT_EQ(ReadFileText(key / "ProgramParameters"), "Gr\xC3\xBC\xC3\x9F"
                                                     "e|b");

  TRegistrySettings read;
  ASSERT_TRUE(ReadRegistrySettings(kAppName, read));
  EXPECT_EQ(Str(read.Parameters), "Grüße|b");
  EXPECT_EQ(Str(read.SetFocus), "1");
  EXPECT_EQ(Str(read.Close), "x");
  EXPECT_FALSE(fs::exists(key)) << "the emptied key is removed";

  read = InitRegistrySettings("alt", "alt", "alt");
  EXPECT_FALSE(ReadRegistrySettings(kAppName, read));
  EXPECT_TRUE(read.Parameters.isEmpty() && read.SetFocus.isEmpty() && read.Close.isEmpty());
}

TEST_F(Channel, NothingToWriteTouchesNothing) {
  EXPECT_TRUE(WriteRegistrySettings(kAppName, TRegistrySettings{}));
  EXPECT_FALSE(fs::exists(key));
}

TEST_F(Channel, AnUnrelatedValueKeepsTheKey) {
  PutValues({{"VonHand", "x"}, {"ProgramClose", "1"}});
  TRegistrySettings read;
  ASSERT_TRUE(ReadRegistrySettings(kAppName, read));
  EXPECT_EQ(Str(read.Close), "1");
  EXPECT_EQ(FolderEntries(key), std::vector<std::string>{"VonHand"});
  EXPECT_FALSE(ReadRegistrySettings(kAppName, read));
  EXPECT_EQ(FolderEntries(key), std::vector<std::string>{"VonHand"});
}

TEST_F(Channel, ValuesWrittenTogetherAreReadTogether) {
  ASSERT_TRUE(WriteRegistrySettings(kAppName, InitRegistrySettings({}, "1", "1")));
  TRegistrySettings read;
  ASSERT_TRUE(ReadRegistrySettings(kAppName, read));
  EXPECT_EQ(Str(read.SetFocus), "1");
  EXPECT_EQ(Str(read.Close), "1");
  EXPECT_FALSE(fs::exists(key));
}

TEST_F(Channel, RefusedKeyFoldersCarryNothing) {
  const fs::path elsewhere = runtime / "anderswo";
  struct Case {
    const char *what;
    std::function<bool()> make; // false: cannot be set up here
    fs::path value;             // a command that must stay untouched
  };
  const Case cases[] = {
      {"writable by the group",
       [&] {
         fs::create_directory(key);
         return ::chmod(key.c_str(), 0770) == 0;
       },
       key / "ProgramClose"},
      {"writable by others",
       [&] {
         fs::create_directory(key);
         return ::chmod(key.c_str(), 0703) == 0;
       },
       key / "ProgramClose"},
      {"owned by another user",
       [&] {
         fs::create_directory(key);
         ::chmod(key.c_str(), 0700);
         return ::geteuid() == 0 && ::chown(key.c_str(), 65534, 65534) == 0;
       },
       key / "ProgramClose"},
      {"a link to a folder",
       [&] {
         fs::create_directory(elsewhere);
         ::chmod(elsewhere.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, key);
         return true;
       },
       elsewhere / "ProgramClose"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(key, ec);
    fs::remove_all(elsewhere, ec);
    if (!c.make()) {
      std::cout << "skipped (needs full rights): " << c.what << "\n";
      continue;
    }
    WriteFileText(c.value, "1");
    TRegistrySettings read;
    EXPECT_FALSE(ReadRegistrySettings(kAppName, read));
    EXPECT_TRUE(read.Close.isEmpty());
    EXPECT_EQ(ReadFileText(c.value), "1");
    EXPECT_FALSE(WriteRegistrySettings(kAppName, SetFocusSettings({})));
    EXPECT_EQ(FolderEntries(c.value.parent_path()), std::vector<std::string>{"ProgramClose"});
  }
}

TEST_F(Channel, ALinkPlantedAsAValueIsNotFollowed) {
  const fs::path secret = runtime / "geheim";
  WriteFileText(secret, "Inhalt");
  fs::create_directory(key);
  ::chmod(key.c_str(), 0700);
  fs::create_symlink(secret, key / "ProgramParameters");
  WriteFileText(key / "ProgramSetFocus", "1");

  TRegistrySettings read;
  ASSERT_TRUE(ReadRegistrySettings(kAppName, read));
  EXPECT_TRUE(read.Parameters.isEmpty());
  EXPECT_EQ(Str(read.SetFocus), "1");
  EXPECT_EQ(ReadFileText(secret), "Inhalt");
  EXPECT_FALSE(fs::exists(key)) << "the link is deleted, not its target";
}

TEST_F(Channel, WhatCannotBeTakenIsSkippedAndTheRestTaken) {
  // Things in a value's place that cannot be read or removed, each beside
  // a real command taken in the same read.
  struct Case {
    const char *what;
    std::function<void(const fs::path &)> plant;
  };
  const Case cases[] = {
      {"a folder with a file in it",
       [](const fs::path &AValue) {
         fs::create_directory(AValue);
         WriteFileText(AValue / "notiz", "bleibt");
       }},
      {"an empty folder", [](const fs::path &AValue) { fs::create_directory(AValue); }},
      {"a pipe", [](const fs::path &AValue) { ::mkfifo(AValue.c_str(), 0600); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(key);
    fs::create_directory(key);
    ::chmod(key.c_str(), 0700);
    c.plant(key / "ProgramClose");
    WriteFileText(key / "ProgramSetFocus", "1");
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first read" : "a later read");
      TRegistrySettings read;
      ASSERT_TRUE(ReadRegistrySettings(kAppName, read));
      EXPECT_EQ(Str(read.SetFocus), "1") << "taken beside what was skipped";
      EXPECT_TRUE(read.Close.isEmpty());
      EXPECT_FALSE(fs::exists(key / "ProgramClose")) << "out of the values' way";
      // The name is free again: a real command gets through.
      ASSERT_TRUE(WriteRegistrySettings(
          kAppName, InitRegistrySettings({}, QStringLiteral("1"), QStringLiteral("2"))));
      ASSERT_TRUE(ReadRegistrySettings(kAppName, read));
      EXPECT_EQ(Str(read.Close), "2");
      EXPECT_EQ(Str(read.SetFocus), "1");
      if (fs::exists(key)) {
        // Only a folder with a file in it stays, aside, with its file.
        const std::vector<std::string> left = FolderEntries(key);
        EXPECT_EQ(left.size(), static_cast<size_t>(round + 1));
        for (const std::string &name : left) {
          EXPECT_EQ(name.rfind(".taking.ProgramClose.", 0), 0u) << name;
          EXPECT_EQ(ReadFileText(key / name / "notiz"), "bleibt");
        }
      }
      // The next round plants the same thing again beside what stays aside.
      if (round == 0) {
        fs::create_directories(key);
        ::chmod(key.c_str(), 0700);
        c.plant(key / "ProgramClose");
        WriteFileText(key / "ProgramSetFocus", "1");
      }
    }
  }
}

TEST(ChannelRuntimeFolder, AnUnsafeRuntimeFolderIsRefused) {
  TempFolder tmp;
  ScopedEnv noXdg("XDG_RUNTIME_DIR", "");
  ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  // Where the user's runtime folder falls back to, made writable for all.
  const fs::path own = tmp / ("tonwiege-" + std::to_string(::getuid()));
  fs::create_directory(own);
  ASSERT_EQ(::chmod(own.c_str(), 0777), 0);

  EXPECT_TRUE(GetRegistryKeyFolder(kAppName).isEmpty());
  EXPECT_FALSE(WriteRegistrySettings(kAppName, SetFocusSettings({})));
  TRegistrySettings read;
  EXPECT_FALSE(ReadRegistrySettings(kAppName, read));
  EXPECT_TRUE(fs::is_empty(own));
}

// ---------------------------------------------------------------------------
// The watcher.

class Watcher : public Channel {
protected:
  TRegistryCommandReceiver receiver;
  int setFocusCount = 0;
  QStringList setFocusValues;
  int closeCount = 0;
  QStringList parameters;

  void SetUp() override {
    QObject::connect(&receiver, &TRegistryCommandReceiver::ProgramSetFocus,
                     [this](const QString &AValue) {
                       ++setFocusCount;
                       setFocusValues.append(AValue);
                     });
    QObject::connect(&receiver, &TRegistryCommandReceiver::ProgramClose, [this] { ++closeCount; });
    QObject::connect(&receiver, &TRegistryCommandReceiver::ParametersReceived,
                     [this](const QString &AText) { parameters.append(AText); });
  }

  // Starts a watcher over a key holding a command from before: once the key
  // is gone the watcher has made its first read, which must drop it.
  std::unique_ptr<TWatchRegistrySettings> Start(TRegistryCommandReceiver *AReceiver) {
    PutValues({{"ProgramSetFocus", "alt"}});
    auto watcher = std::make_unique<TWatchRegistrySettings>(AReceiver, kAppName);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(key); }));
    return watcher;
  }

  // Runs the user-interface thread's queue until `ACondition` holds.
  static bool Deliver(const std::function<bool()> &ACondition) {
    return WaitUntil([&] {
      QCoreApplication::processEvents();
      return ACondition();
    });
  }
};

TEST_F(Watcher, AHandWrittenCloseArrivesAndTheKeyGoes) {
  const auto watcher = Start(&receiver);
  PutValues({{"ProgramClose", "1"}});
  ASSERT_TRUE(Deliver([&] { return closeCount == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(key); }));
  EXPECT_EQ(setFocusCount, 0) << "the command from before the start is dropped";

  // Stopping does not wait for a poll to come round.
  auto stopped = std::async(std::launch::async, [&] {
    watcher->Terminate();
    watcher->WaitFor();
  });
  EXPECT_EQ(stopped.wait_for(2s), std::future_status::ready);
}

TEST_F(Watcher, TheBringToFrontValueCarriesTheActivationTokenAsWritten) {
  // A second start on Wayland hands its activation token on as the value;
  // one without a token writes "1".
  const auto watcher = Start(&receiver);
  const QString cases[] = {
      QStringLiteral("1"),
      QStringLiteral("6f1c4b2a-59e3-4c8e-9a51-2d7e0c3b8f14"),
      QStringLiteral("kwin-42_TIME1234 mit Leerzeichen"),
  };
  for (const QString &value : cases) {
    SCOPED_TRACE(Str(value));
    setFocusValues.clear();
    ASSERT_TRUE(WriteRegistrySettings(kAppName, SetFocusSettings(value)));
    ASSERT_TRUE(Deliver([&] { return setFocusValues.size() == 1; }));
    EXPECT_EQ(Str(setFocusValues[0]), Str(value));
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(key); }));
  }
}

TEST_F(Watcher, ACommandWrittenRightAfterTheStartArrives) {
  // A second start may write as soon as the window is there, before the
  // polling thread has run at all: only what was there before is dropped.
  PutValues({{"ProgramSetFocus", "alt"}});
  const auto watcher = std::make_unique<TWatchRegistrySettings>(&receiver, kAppName);
  EXPECT_FALSE(fs::exists(key)) << "what was left is dropped before the start returns";
  PutValues({{"ProgramClose", "1"}});
  ASSERT_TRUE(Deliver([&] { return closeCount == 1; }));
  EXPECT_EQ(setFocusCount, 0);
}

TEST_F(Watcher, OneCommandPerPollByPriority) {
  const auto watcher = Start(&receiver);
  PutValues({{"ProgramClose", "1"}, {"ProgramSetFocus", "1"}, {"ProgramParameters", " a|b "}});
  ASSERT_TRUE(Deliver([&] { return parameters.size() == 1; }));
  EXPECT_EQ(Str(parameters[0]), "a|b");

  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(key); }));
  PutValues({{"ProgramClose", "1"}, {"ProgramSetFocus", "1"}});
  ASSERT_TRUE(Deliver([&] { return setFocusCount == 1; }));

  // Commands arrive in order: once this one is there, a close read with the
  // bring-to-front command would have arrived too.
  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(key); }));
  PutValues({{"ProgramParameters", "Ende"}});
  ASSERT_TRUE(Deliver([&] { return parameters.size() == 2; }));
  EXPECT_EQ(Str(parameters[1]), "Ende");
  EXPECT_EQ(closeCount, 0);
  EXPECT_EQ(setFocusCount, 1);
}

// The watcher sleeps until the key changes: every way a command can reach
// the key must wake it, including after the key folder went and came back.
TEST_F(Watcher, EveryWayAValueArrivesWakesIt) {
  const auto watcher = Start(&receiver);
  const struct {
    const char *Way;
    std::function<void(const std::string &)> Put;
  } cases[] = {
      {"by the program's own writer, the key made anew",
       [&](const std::string &AText) {
         ASSERT_TRUE(
             WriteRegistrySettings(kAppName, ParametersSettings(QString::fromStdString(AText))));
       }},
      {"the key folder renamed into place",
       [&](const std::string &AText) {
         PutValues({{"ProgramParameters", AText}});
       }},
      {"renamed into a key kept by another value",
       [&](const std::string &AText) {
         fs::create_directory(key);
         ::chmod(key.c_str(), 0700);
         WriteFileText(key / "Anderes", "x");
         WriteFileText(runtime / "value", AText);
         fs::rename(runtime / "value", key / "ProgramParameters");
       }},
      {"written in place by hand, into a key kept by another value",
       [&](const std::string &AText) {
         // The key is there and watched since the last case: only the
         // value's close can tell.  Opened, written in two steps, closed:
         // whole only at its close.
         std::ofstream out(key / "ProgramParameters", std::ios::binary);
         out << AText.substr(0, 2) << std::flush;
         out << AText.substr(2);
       }},
      {"after the key folder was moved away and made again",
       [&](const std::string &AText) {
         fs::rename(key, runtime / "alt");
         fs::create_directory(key);
         ::chmod(key.c_str(), 0700);
         WriteFileText(runtime / "value", AText);
         fs::rename(runtime / "value", key / "ProgramParameters");
         fs::remove_all(runtime / "alt");
       }},
      {"into a key made as an empty folder first",
       [&](const std::string &AText) {
         fs::remove(key / "Anderes");
         fs::remove(key);
         fs::create_directory(key);
         ::chmod(key.c_str(), 0700);
         ASSERT_TRUE(
             WriteRegistrySettings(kAppName, ParametersSettings(QString::fromStdString(AText))));
       }},
  };
  int arrived = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Way);
    const std::string text = std::string("Auftrag ") + std::to_string(arrived + 1);
    c.Put(text);
    ASSERT_TRUE(Deliver([&] { return parameters.size() == static_cast<qsizetype>(arrived + 1); }));
    EXPECT_EQ(Str(parameters.back()), text);
    ++arrived;
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(key / "ProgramParameters"); }));
  }
  EXPECT_EQ(setFocusCount + closeCount, 0);
}

TEST_F(Watcher, CommandsForAGoneReceiverOrWatcherAreDropped) {
  {
    auto gone = std::make_unique<TRegistryCommandReceiver>();
    const auto watcher = Start(gone.get());
    gone.reset();
    PutValues({{"ProgramClose", "1"}});
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(key); }));
    QCoreApplication::processEvents(); // runs the command, which finds no receiver
  }
  {
    auto watcher = Start(&receiver);
    PutValues({{"ProgramClose", "1"}});
    // The key is gone once the watcher has read the command, and it queues
    // the command before it can end; the queue has not run yet.
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(key); }));
    watcher.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(closeCount, 0);
  }
}

} // namespace
