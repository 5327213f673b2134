// Recording through the main window against the private sound server with
// the real encoder.

#include "AppTestSupport.h"
#include "SignalSource.h"

#include "app/RelayWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using app::TAudioState;

const QString kDeviceFailMessage = QStringLiteral(
    "Das Aufnahmegerät ist ausgefallen oder wurde getrennt!\rDie Aufnahme wurde beendet. Bitte "
    "speichern Sie die vorhandenen Daten.");

// Header sizes agree with the file, and the format is the recording's.
void ExpectValidRecordingWav(const std::filesystem::path &file) {
  const WavData wav = ReadWav(file);
  ASSERT_TRUE(wav.ok) << file;
  EXPECT_EQ(wav.dataOffset, 44u);
  EXPECT_EQ(wav.formatTag, 1);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sampleRate, 44100u);
  EXPECT_EQ(wav.bitsPerSample, 16);
  EXPECT_EQ(wav.blockAlign, 4);
  EXPECT_EQ(wav.byteRate, 176400u);
  EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
  EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
  EXPECT_EQ(wav.dataSize % 4, 0u);
}

std::filesystem::path Path(const QString &file) { return file.toStdString(); }

class RecordingTest : public FormTest {};

TEST_F(RecordingTest, RecordingHoldsTheToneInWavAndMp3) {
  auto &form = MakeForm();
  ASSERT_GT(Widget<QComboBox>("CbInput")->count(), 0);
  ASSERT_TRUE(Widget("BtnRecord")->isEnabled());
  ASSERT_TRUE(RecordFor(2s));
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(form.Modified());
  EXPECT_TRUE(form.Mp3Valid());
  EXPECT_NE(form.PlayStream(), 0u);
  EXPECT_TRUE(Widget("BtnPlay")->isEnabled());

  ExpectValidRecordingWav(Path(paths_.TempWavFile));
  const WavData wav = ReadWav(Path(paths_.TempWavFile));
  const size_t frames = wav.samples.size() / 2;
  EXPECT_GT(frames, 44100u * 3 / 2); // about two seconds
  for (int channel = 0; channel < 2; ++channel) {
    const double tone = ToneLevel(wav.samples, frames / 4, frames / 2, channel, 440);
    const double other = ToneLevel(wav.samples, frames / 4, frames / 2, channel, 1000);
    EXPECT_GT(tone, 0.05) << "channel " << channel;
    EXPECT_LT(other, tone / 20) << "channel " << channel;
  }

  // The MP3 is complete once its encoder has finished, in the background
  // after the stop: it decodes to the same length.
  ASSERT_TRUE(ProcessUntil([&] { return !form.Mp3Finishing(); }));
  EXPECT_TRUE(form.Mp3Valid());
  ASSERT_TRUE(QFile::exists(paths_.TempMp3File));
  const auto decoded = temp_->path() / "decoded.wav";
  ASSERT_EQ(
      test::Run({"lame", "--quiet", "--decode", paths_.TempMp3File.toStdString(), decoded.string()})
          .exitCode,
      0);
  const WavData back = ReadWav(decoded);
  ASSERT_TRUE(back.ok);
  const double seconds = wav.dataSize / 176400.0;
  const double decodedSeconds = back.samples.size() / 2 / double(back.sampleRate);
  EXPECT_NEAR(decodedSeconds, seconds, 0.1);
}

TEST_F(RecordingTest, RecordingStoppedAtOnceHasAValidHeader) {
  auto &form = MakeForm();
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsIdle);
  ExpectValidRecordingWav(Path(paths_.TempWavFile));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(RecordingTest, DisplayReadsHeaderOnlyBeforeTheFirstBuffer) {
  auto &form = MakeForm();
  auto *time = Widget<QLabel>("LblPos");
  const QString before = time->text();
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return time->text() != before; })) << "the first tick";
  // Either no buffer had arrived at that tick, or the display counts it.
  if (form.RecordedDataBytes() == 0) {
    EXPECT_EQ(time->text(), QStringLiteral("0:00m (44 Bytes)"));
  }
  PressKey(kStrgA);
}

TEST_F(RecordingTest, TimeDisplayChangesOnlyWithTheRecordedSecond) {
  // It shows whole seconds (and the size at that second): a text that
  // changed between them would repaint the window for nothing.
  auto &form = MakeForm();
  auto *time = Widget<QLabel>("LblPos");
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  // The display before the start, then three changes while recording (a
  // loaded machine may hold the window back for a while: it then skips a
  // second, which is no fault).
  QStringList shown;
  ASSERT_TRUE(ProcessUntil(
      [&] {
        if (shown.isEmpty() || shown.back() != time->text())
          shown.append(time->text());
        return shown.size() >= 4;
      },
      60s))
      << shown.join(u'|').toStdString();
  PressKey(kStrgA);
  // "0:01m (172,31 KB)": the seconds go up with every change.
  int previous = -1;
  for (const QString &text : shown.mid(1)) {
    SCOPED_TRACE(text.toStdString());
    const int colon = text.indexOf(u':');
    ASSERT_GT(colon, 0);
    const int seconds = text.left(colon).toInt() * 60 + text.mid(colon + 1, 2).toInt();
    EXPECT_GT(seconds, previous);
    previous = seconds;
  }
}

TEST_F(RecordingTest, EchoAndReverbFollowTheirCheckBoxesOnTheLiveChannel) {
  auto &form = MakeForm();
  auto *echo = Widget<QCheckBox>("CBoxEcho");
  echo->setFocus();
  PressKey({Qt::Key_Space}); // while idle: only the choice is kept
  EXPECT_TRUE(echo->isChecked());
  EXPECT_EQ(form.EchoHandle(), 0u);
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  EXPECT_NE(form.EchoHandle(), 0u);
  EXPECT_EQ(form.HallHandle(), 0u);
  PressKey(kF6); // reverb on through the menu
  EXPECT_TRUE(Widget<QCheckBox>("CBoxHall")->isChecked());
  EXPECT_NE(form.HallHandle(), 0u);
  echo->setFocus();
  PressKey({Qt::Key_Space}); // echo off
  EXPECT_FALSE(echo->isChecked());
  EXPECT_EQ(form.EchoHandle(), 0u);
  ProcessFor(300ms);
  PressKey(kStrgA);
  EXPECT_EQ(form.HallHandle(), 0u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(RecordingTest, UnpluggedDeviceStopsTheRecordingAndKeepsAValidWav) {
  // A device both servers can make (PipeWire's has no module-sine-source).
  SignalSource unplug("tw_unplug", {"synth", "sine", "440", "vol", "-6dB"});
  ASSERT_TRUE(unplug.ok()) << unplug.error();
  ASSERT_TRUE(SetServerDefault("source", "tw_unplug"));

  auto &form = MakeForm();
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 44100 * 4 / 2; }));
  unplug.Stop();
  ASSERT_TRUE(ProcessUntil([&] { return !shown_.empty(); }));
  EXPECT_EQ(Messages(), std::vector<QString>{kDeviceFailMessage});
  EXPECT_EQ(shown_[0].caption, QStringLiteral("Fehler"));
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  ExpectValidRecordingWav(Path(paths_.TempWavFile));
  EXPECT_GT(ReadWav(Path(paths_.TempWavFile)).dataSize, 0u);
  Pactl({"set-default-source", "tw_sine"});
}

// A start that fails because the device went away just before Strg+A
// leaves nothing that looks like a recording, also when the device lists
// are read again while its message is shown; a save of that nothing is
// refused, and the file it was meant for stays as it was.
TEST_F(RecordingTest, FailedStartLeavesNothingToSave) {
  SignalSource gone("tw_gone", {"synth", "sine", "440", "vol", "-6dB"});
  ASSERT_TRUE(gone.ok()) << gone.error();
  ASSERT_TRUE(SetServerDefault("source", "tw_gone"));
  auto &form = MakeForm();
  auto *refresh = Widget<QTimer>("TimerSoundcards");
  gone.Stop();
  ASSERT_TRUE(SetServerDefault("source", "tw_sine"));
  ASSERT_TRUE(ProcessUntil([&] { return refresh->isActive(); })) << "the device change arrived";

  bool refreshedDuringBox = false;
  util::SetMessageHandler([&](const util::MessageRequest &request) {
    shown_.push_back(request);
    refreshedDuringBox = ProcessUntil([&] { return !refresh->isActive(); });
    return util::MsgResult::Ok;
  });
  PressKey(kStrgA);
  ASSERT_EQ(Messages(),
            std::vector<QString>{QStringLiteral("Aufnahme konnte nicht gestartet werden!")});
  EXPECT_TRUE(refreshedDuringBox);
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  // The user tries again where the attempt began.
  EXPECT_TRUE(Widget("BtnRecord")->hasFocus()) << FocusName().toStdString();
  EXPECT_EQ(std::filesystem::file_size(Path(paths_.TempWavFile)), 0u);
  EXPECT_FALSE(Widget("BtnSave")->isEnabled());
  EXPECT_FALSE(Action("MM_D_Save")->isEnabled());
  EXPECT_EQ(Widget<QLabel>("LblPos")->text(), QStringLiteral("0:00m (0 Bytes)"));

  const auto target = temp_->path() / "alt.wav";
  WriteSineWav(target, 0.5);
  const auto before = std::filesystem::file_size(target);
  EXPECT_FALSE(form.SaveFile(QString::fromStdString(target.string()), 1, false));
  EXPECT_EQ(std::filesystem::file_size(target), before);
  EXPECT_EQ(Messages().back(), QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden!")
                                   .arg(QString::fromStdString(target.string())));
}

TEST_F(RecordingTest, StaleAudioMessagesAreDropped) {
  auto &form = MakeForm();
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  const uint32_t channel = form.RecordChannel();
  const uint32_t generation = form.RecordGeneration();
  struct Case {
    const char *what;
    uint32_t msg;
    uintptr_t channel;
    uint32_t generation;
  };
  const Case stale[] = {
      {"older generation", app::WM_RECORD_DEVICE_FAIL, channel, generation - 1},
      {"other channel", app::WM_RECORD_DEVICE_FAIL, channel + 1000, generation},
      {"write error of another recording", app::WM_RECORD_WRITE_ERROR, channel, generation + 1},
      {"playback end while recording", app::WM_PLAY_END, channel, form.PlayGeneration()},
  };
  for (const Case &c : stale) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(form.HandleAudioMessage(c.msg, c.channel, c.generation));
    EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  }
  PressKey(kStrgA);
  // The right channel and generation, but the recording has already stopped.
  EXPECT_TRUE(form.HandleAudioMessage(app::WM_RECORD_DEVICE_FAIL, channel, generation));
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_TRUE(Messages().empty());

  // Device changes restart the refresh timer only for "nodes changed".
  auto *refresh = Widget<QTimer>("TimerSoundcards");
  EXPECT_TRUE(form.HandleAudioMessage(app::WM_DEVICECHANGE, 3, 0));
  EXPECT_FALSE(refresh->isActive());
  EXPECT_TRUE(form.HandleAudioMessage(app::WM_DEVICECHANGE, app::DBT_DEVNODES_CHANGED, 0));
  EXPECT_TRUE(refresh->isActive());
  EXPECT_FALSE(form.HandleAudioMessage(0x0400, 0, 0));
}

TEST_F(RecordingTest, MissingEncoderRefusesToRecord) {
  auto &form = MakeForm();
  TempFolder emptyBin;
  {
    ScopedEnv path("PATH", emptyBin.path().string());
    PressKey(kStrgA);
  }
  EXPECT_EQ(Messages(),
            std::vector<QString>{QStringLiteral("Der Konverter konnte nicht gestartet werden!")});
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_EQ(form.RecordChannel(), 0u);
  EXPECT_EQ(std::filesystem::file_size(Path(paths_.TempWavFile)), 0u);
  EXPECT_FALSE(QFile::exists(paths_.TempMp3File));
  EXPECT_FALSE(Widget("BtnPlay")->isEnabled());
}

TEST_F(RecordingTest, EncoderThatCannotFinishItsFileLeavesNoValidMp3) {
  auto &form = MakeForm();
  TempFolder bin;
  WriteScript(bin / "lame", "cat >/dev/null\nexit 1");
  {
    ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    PressKey(kStrgA);
  }
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 0; }));
  PressKey(kStrgA);
  // How the encoder ended is known once it has.
  ASSERT_TRUE(ProcessUntil([&] { return !form.Mp3Finishing(); }));
  EXPECT_FALSE(form.Mp3Valid());
  ExpectValidRecordingWav(Path(paths_.TempWavFile));
  EXPECT_TRUE(Messages().empty());
}

// An encoder that hangs when the recording stops (stopped by a signal here)
// neither freezes the window nor passes for a finished MP3: the WAV file is
// complete at once, keys work while the encoder hangs, a save as MP3 waits
// until it has been given up and is then refused, and WAV saves.
TEST_F(RecordingTest, HungEncoderNeitherFreezesTheWindowNorPassesForAFinishedMp3) {
  auto &form = MakeForm();
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 44100 * 4 / 4; }));
  const std::vector<int> lames = ChildrenNamed("lame");
  ASSERT_EQ(lames.size(), 1u);
  ASSERT_EQ(kill(lames[0], SIGSTOP), 0);
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(lames[0]) == 'T'; }));

  PressKey(kStrgA);
  EXPECT_EQ(ProcessState(lames[0]), 'T') << "the stop returned while the encoder hangs";
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  ExpectValidRecordingWav(Path(paths_.TempWavFile));
  EXPECT_TRUE(form.Mp3Finishing());
  PressKey(kStrgW);
  EXPECT_EQ(form.AudioState(), TAudioState::arsPlaying);
  PressKey(kStrgW);
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_EQ(ProcessState(lames[0]), 'T');
  EXPECT_TRUE(Messages().empty());

  const QString mp3 = QString::fromStdString((temp_->path() / "neu.mp3").string());
  EXPECT_FALSE(form.SaveFile(mp3, 2, false));
  EXPECT_NE(ProcessState(lames[0]), 'T') << "given up";
  EXPECT_FALSE(form.Mp3Finishing());
  EXPECT_FALSE(form.Mp3Valid());
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                            "Die MP3-Aufnahme ist nicht vollständig und kann nicht gespeichert "
                            "werden!\rBitte speichern Sie die Aufnahme im WAV-Format.")});
  EXPECT_FALSE(QFile::exists(mp3));
  const QString wav = QString::fromStdString((temp_->path() / "neu.wav").string());
  EXPECT_TRUE(form.SaveFile(wav, 1, false));
  EXPECT_EQ(ReadWav(Path(wav)).dataSize, ReadWav(Path(paths_.TempWavFile)).dataSize);
}

// An encoder still finishing an earlier recording (one that takes its input
// slowly, so that it goes on for half a minute and is never given up) holds
// up neither the next recording nor its MP3: Strg+A starts and stops the
// new one at once, and its MP3 saves as soon as its own encoder has
// finished, while the earlier one still takes its input.
TEST_F(RecordingTest, EncoderSlowToEndHoldsUpNoLaterRecording) {
  auto &form = MakeForm();
  TempFolder bin;
  // About 8 KiB a second, a twentieth of what a recording brings.
  WriteScript(bin / "lame", "while [ \"$(dd bs=4096 count=1 status=none | wc -c)\" -gt 0 ]; do\n"
                            "  sleep 0.5\n"
                            "done");
  {
    ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    PressKey(kStrgA);
  }
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  const std::vector<int> slowLames = ChildrenNamed("lame");
  ASSERT_EQ(slowLames.size(), 1u);
  const int slow = slowLames[0];
  // More than the pipe to it holds: the rest waits in the encoder's queue.
  ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 3 * 44100 * 4; }));
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_TRUE(form.Mp3Finishing());

  Answer(util::MsgResult::No); // the first recording is not kept
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 44100 * 4 / 2; }));
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsIdle);
  ExpectValidRecordingWav(Path(paths_.TempWavFile));

  const QString mp3 = QString::fromStdString((temp_->path() / "zweite.mp3").string());
  EXPECT_TRUE(form.SaveFile(mp3, 2, false));
  const char state = ProcessState(slow);
  EXPECT_TRUE(state != 0 && state != 'Z') << "the second MP3 waited for the first encoder's end";
  EXPECT_TRUE(QFile::exists(mp3));
  EXPECT_EQ(Messages(),
            std::vector<QString>{QStringLiteral("Soll die Aufnahme zuvor gespeichert werden?")});
  const auto decoded = temp_->path() / "decoded.wav";
  ASSERT_EQ(
      test::Run({"lame", "--quiet", "--decode", mp3.toStdString(), decoded.string()}).exitCode, 0);
  const WavData back = ReadWav(decoded);
  ASSERT_TRUE(back.ok);
  EXPECT_NEAR(back.samples.size() / 2 / double(back.sampleRate),
              ReadWav(Path(paths_.TempWavFile)).dataSize / 176400.0, 0.1);
  // The slow one is not waited for to the end of its input.
  kill(-slow, SIGKILL);
}

TEST_F(RecordingTest, NewRecordingOverAnUnsavedOneAsksFirst) {
  auto &form = MakeForm();
  ASSERT_TRUE(RecordFor(500ms));
  const auto firstSize = std::filesystem::file_size(Path(paths_.TempWavFile));

  Answer(util::MsgResult::Cancel);
  PressKey(kStrgA);
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_EQ(std::filesystem::file_size(Path(paths_.TempWavFile)), firstSize);

  Answer(util::MsgResult::No);
  PressKey(kStrgA);
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  PressKey(kStrgA);
  EXPECT_EQ(Messages(),
            (std::vector<QString>{QStringLiteral("Soll die Aufnahme zuvor gespeichert werden?"),
                                  QStringLiteral("Soll die Aufnahme zuvor gespeichert werden?")}));
  EXPECT_EQ(shown_[0].kind, util::MsgKind::Question);
  ExpectValidRecordingWav(Path(paths_.TempWavFile));
}

TEST_F(RecordingTest, StrgAToggleRecordingThroughTheMenu) {
  auto &form = MakeForm();
  auto *record = Widget<QPushButton>("BtnRecord");
  PressKey(kStrgA);
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  EXPECT_EQ(record->text(), QStringLiteral("Stoppen"));
  PressKey(kStrgA);
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_EQ(record->text(), QStringLiteral("Aufnahme"));
}

} // namespace
} // namespace tw::test
