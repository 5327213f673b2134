// Creation, first show, closing and destruction of the main window.

#include "app/Form1_TW.h"

#include "access/TolkSRD.h"
#include "audio/DurationText.h"
#include "util/AccessibleWidgets.h"
#include "util/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

#include <sys/stat.h>

namespace tw::app {

using namespace tw::audio;
using util::MsgButtons;
using util::MsgKind;
using util::MsgResult;
using util::ShowError;
using util::ShowMessage;

uint32_t NextGeneration(uint32_t generation) {
  ++generation;
  return generation == 0 ? 1 : generation;
}

TForm1_TW::TForm1_TW(std::unique_ptr<AudioEngine> engine, TTempPaths paths,
                     std::unique_ptr<access::TTolkSRD> screenReader, QWidget *parent)
    : QMainWindow(parent), FEngine(std::move(engine)), FPaths(std::move(paths)),
      FScreenReaderOutput(std::move(screenReader)) {
  setObjectName(QStringLiteral("Form1_TW"));
  FormCreate();
}

TForm1_TW::~TForm1_TW() { FormDestroy(); }

void TForm1_TW::FormCreate() {
  FRelayWindow = std::make_unique<RelayWindow>(
      [this](uint32_t msg, uintptr_t wParam, intptr_t lParam) {
        return HandleAudioMessage(msg, wParam, lParam);
      },
      [this] { return IsClosing; });
  IsClosing = IsRunning = IsModified = false;
  FAudioState = TAudioState::arsIdle;
  // Drop-down lists, menu items and the time display present themselves so
  // that a screen reader can read them (util/AccessibleWidgets.h): installed
  // before the controls are made, as a control's interface is made once,
  // when a screen reader first hears of it.
  util::InstallAccessibleWidgets();
  CreateControls();
  CreateMenus();
  CreateRecordingGuards();
  InitWindowSize(1200, 900, 1000, 700, 0, 0);
  AppendFileS = false;
  if (!FScreenReaderOutput)
    FScreenReaderOutput = std::make_unique<access::TTolkSRD>();
  FScreenReaderOutput->Load();
  FScreenReaderOutput->SetSpeechEndHandler(
      [this](std::uint64_t id, access::TSpeechEnd how) { SpeechEnded(id, how); });
  // Labels pass their clicks on to their controls, and every key the user
  // presses, in any of the program's windows, stops the program's speech
  // (eventFilter).
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget *, QWidget *now) { ControlEntered(now); });
  // Every modal box that closes brings the status bar up to date.
  util::SetModalEndHook([this] { UpdateStatusBar(0); });
  SaveDialog1.Title = QStringLiteral("Aufnahme speichern unter");
  SaveDialog1.DefaultExt = QStringLiteral("WAV");
  SaveDialog1.Filter = QStringLiteral("WAV-Format (*.WAV)|*.WAV|MP3-Format (*.MP3)|*.MP3");
  SaveDialog1.FilterIndex = 1;
  SaveDialog1.OnCanClose = [this](const QString &file) { return SaveDialog1CanClose(file); };
  CaptionZuweisen();
  TabOrdersZuweisen();
  // The program's icon (window, task bar, notification area) is set once
  // the window is mapped: its images take a while to decode.
  CreateCommandReceiver();

  // The temporary folder holds the recording while it is made; nobody else
  // may read it.
  base::OwnOpen folder = FPaths.OpenFolder();
  if (!folder) {
    ShowError(this, FPaths.FolderRefusedMessage(folder));
    FStartupOk = false;
    return;
  }
  FTempFolder = std::move(folder.fd);

  if (!FEngine)
    FEngine = CreateAudioEngine();
  if ((FEngine->GetVersion() >> 16) != BASSVERSION) {
    ShowError(this, QStringLiteral("libpulse.so.0 (V2.4) nicht gefunden oder falsche Version!"));
    FStartupOk = false;
    return;
  }

  FMp3Valid = false;
  FPlayGeneration = FRecordGeneration = 0;
  FRecordTarget.RecordedDataBytes = 0;
  InputNr = 0;

  // The sound devices are opened and listed once the window is on the
  // screen (FormShowMapped): the window server shows it meanwhile.

  TbVolumeP->setValue(50);

  // A recording an earlier run left unsaved is offered before the file is
  // made anew.
  QString refusal;
  if (!OpenTempWavFile(refusal)) {
    WaveStream.reset();
    ShowError(this, refusal);
    FStartupOk = false;
    return;
  }
  FRecordTarget.WaveStream = WaveStream.get();
  FRecordTarget.Relay = FRelayWindow.get();

  auto relaySink = [relay = FRelayWindow.get()](uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    relay->Send(msg, wParam, lParam);
  };
  SoundcardsR = std::make_unique<TSoundcards>(*FEngine, relaySink, true);
  SoundcardsP = std::make_unique<TSoundcards>(*FEngine, relaySink, false);

  // Device changes arrive on an engine thread; the relay brings them here.
  FEngine->SetDeviceChangeProc(
      [relay = FRelayWindow.get()] { relay->Post(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0); });

  UpdateControlStates();
}

void TForm1_TW::InitWindowSize(int width, int height, int minWidth, int minHeight, int maxWidth,
                               int maxHeight) {
  QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, width, height);
  if (minWidth > 0 && minWidth > work.width())
    minWidth = work.width();
  if (minHeight > 0 && minHeight > work.height())
    minHeight = work.height();
  setMinimumSize(std::max(minWidth, 0), std::max(minHeight, 0));
  if (maxWidth > 0 && maxWidth < minWidth)
    maxWidth = minWidth;
  if (maxHeight > 0 && maxHeight < minHeight)
    maxHeight = minHeight;
  setMaximumSize(maxWidth > 0 ? maxWidth : QWIDGETSIZE_MAX,
                 maxHeight > 0 ? maxHeight : QWIDGETSIZE_MAX);
  width = std::max(std::min(width, work.width()), minWidth);
  height = std::max(std::min(height, work.height()), minHeight);
  if (maxWidth > 0)
    width = std::min(width, maxWidth);
  if (maxHeight > 0)
    height = std::min(height, maxHeight);
  resize(width, height);
}

void TForm1_TW::setVisible(bool visible) {
  const bool firstShow = visible && !IsRunning && !isVisible();
  // The show event (FormShow) comes first, then the window server maps the
  // window; the toolkit draws it and hands it the keyboard only once the
  // event loop runs again.
  QMainWindow::setVisible(visible);
  if (firstShow && isVisible())
    FormShowMapped();
}

void TForm1_TW::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  FormShow();
}

void TForm1_TW::FormShow() {
  UpdateVolumeREnable();
  UpdateVolumePEnable();
  if (!IsRunning) {
    // What decides the window's place and layout comes before it is mapped;
    // the rest of the first show follows in FormShowMapped.
    SchriftartZuweisen();
    FensterEinrichten();
    return;
  }
  UpdateStatusBar(0);
}

void TForm1_TW::FormShowMapped() {
  struct RunningAtEnd {
    bool &flag;
    ~RunningAtEnd() { flag = true; }
  } runningAtEnd{IsRunning};

  // Everything below runs before the event loop turns again, so before the
  // window is first drawn and before it gets the keyboard: the user, and a
  // screen reader asking about the window, find the lists filled and the
  // focus on the recording devices, as if it had all been done before.
  //
  // A start that failed never shows the window, and has no engine.
  if (!FStartupOk)
    return;
  // The default devices are opened (results ignored: the devices used are
  // opened below), then the catalogues read and the lists filled.
  FEngine->Init(-1, kSampleRate, 0);
  FEngine->RecordInit(-1);
  SoundcardsR->LoadSoundcards(false);
  SoundcardsP->LoadSoundcards(false);
  for (int i = 0; i < SoundcardsR->Count(); ++i)
    CbInput->addItem(SoundcardsR->DeviceName(i));
  for (int i = 0; i < SoundcardsP->Count(); ++i)
    CbOutput->addItem(SoundcardsP->DeviceName(i));

  if (CbInput->count() > 0) {
    CbInput->setCurrentIndex(SoundcardsR->StandardDeviceIndex());
    if (CbInput->currentIndex() < 0)
      CbInput->setCurrentIndex(0);
  }
  CbInputChange2();
  if (CbOutput->count() > 0) {
    CbOutput->setCurrentIndex(SoundcardsP->StandardDeviceIndex());
    if (CbOutput->currentIndex() < 0)
      CbOutput->setCurrentIndex(0);
  }
  CbOutputChange2(false);
  UpdateControlStates();
  UpdateStatusBar(0);
  TimerPosTimer();
  TimerCtiHintTimer();
  if (CbInput->isEnabled())
    CbInput->setFocus();
  // The window server has the window: its icon for the task bar follows.
  // Nobody sees the notification-area icon before the window is hidden.
  setWindowIcon(ProgramIcon());
  CreateTrayIcon();
  // A left recording the user chose to save: the save dialog follows once
  // the window is drawn and has the keyboard.  Cancelled, the recording stays
  // the current one.
  if (FSaveLeftRecordingWhenShown)
    QTimer::singleShot(0, this, [this] {
      FSaveLeftRecordingWhenShown = false;
      if (IsModified && FAudioState == TAudioState::arsIdle && BtnSave->isEnabled())
        BtnSaveClick();
    });
}

void TForm1_TW::closeEvent(QCloseEvent *event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

bool TForm1_TW::FormCloseQuery() {
  // Ending by a signal asks nothing: the close stops the recording.
  if (FAudioState == TAudioState::arsRecording && !FEndingBySignal) {
    if (ShowMessage(this,
                    QStringLiteral("Es wird noch aufgenommen!\rSoll die Aufnahme beendet und das "
                                   "Programm geschlossen werden?"),
                    MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes)
      return false;
    StopRecording();
  }
  // A recording kept for the next start is not asked about.
  if (IsModified && !FKeepUnsaved) {
    switch (ShowMessage(this, QStringLiteral("Soll die Aufnahme gespeichert werden?"),
                        MsgKind::Question, MsgButtons::YesNoCancel)) {
    case MsgResult::Yes:
      BtnSaveClick();
      if (IsModified)
        return false;
      break;
    case MsgResult::No:
      break;
    default:
      return false;
    }
  }
  // A failed settings save cannot hold up a logout: the signal end asks nothing.
  if (SaveIni() || FEndingBySignal)
    return true;
  return ShowMessage(this,
                     QStringLiteral("Die Einstellungen konnten nicht gespeichert werden!\rSoll "
                                    "das Programm trotzdem geschlossen werden?"),
                     MsgKind::Warning, MsgButtons::YesNo) == MsgResult::Yes;
}

void TForm1_TW::FormClose() {
  IsClosing = true;
  for (QTimer *timer :
       {TimerPos, TimerCtiHint, TimerSoundcards, TimerCbInputChange, TimerCbOutputChange})
    timer->stop();
  if (FAudioState == TAudioState::arsRecording)
    StopRecording();
  if (FAudioState == TAudioState::arsPlaying)
    StopPlaying();
  HideTrayIconAtClose();
}

void TForm1_TW::FormDestroy() {
  if (FDestroyed)
    return;
  FDestroyed = true;
  // Nothing of the application reaches the window any more: its controls
  // go from here on, and the focus moves as they go.
  qApp->removeEventFilter(this);
  QObject::disconnect(qApp, nullptr, this, nullptr);
  IsClosing = true;
  if (FEngine) {
    // A channel's syncs and effects go with it; the encoder stops after its
    // channel, so that it has all of the recording.
    FRecordChannel.reset();
    FEncoderHandle.reset();
    FPlayStream.reset();
    FMonitorChannel.reset();
    FEngine->SetDeviceChangeProc(nullptr);
    FEngine->RecordFree();
    FEngine->Stop();
    FEngine->Free();
  }
  SoundcardsR.reset();
  SoundcardsP.reset();
  FRecordTarget.WaveStream = nullptr;
  WaveStream.reset();
  util::SetModalEndHook(nullptr);
  FScreenReaderOutput.reset();
  // Nothing may call into the engine any more (the handle owners that are
  // left only refer to channels that have gone).  Its end also waits for an
  // encoder that is still finishing the MP3 file, so that the file is
  // complete, or deleted below, before the program ends.
  FEngine.reset();
  // The temporary files go at the end unless they hold an unsaved recording
  // kept for the next start, or this run never took them over (a failed
  // start must not delete an earlier run's recording).
  const bool keepFiles = !FTempFilesOwned || (FKeepUnsaved && IsModified);
  if (!keepFiles && FTempFolder)
    for (const char *name : {TTempPaths::kMp3Name, TTempPaths::kWavName})
      base::RemoveOwnFile(FTempFolder.Get(), name);
  QDir().rmdir(FPaths.TempDir); // only when empty
}

} // namespace tw::app
