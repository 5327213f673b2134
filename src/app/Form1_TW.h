#pragma once
// The main window: owns all recording and playback state, the device
// catalogues, the temporary WAV file and the controls.  Its implementation is
// split by concern: Form1Lifecycle.cpp (creation, show, close, destruction),
// Form1Recording.cpp, Form1Playback.cpp, Form1Devices.cpp, Form1States.cpp
// (command states, menus, status bar), Form1Layout.cpp (controls, captions,
// fonts and colours, the computed layout), Form1Settings.cpp (the settings
// file), Form1Timed.cpp (timed recording), Form1Tray.cpp (the
// notification-area icon), Form1Instance.cpp (commands of later starts),
// Form1Help.cpp (the Hilfe menu), Form1Speech.cpp (the program's own
// speech).

#include "access/TolkSRD.h"
#include "app/FontWarmUp.h"
#include "app/RelayWindow.h"
#include "app/TempPaths.h"
#include "audio/EngineHandles.h"
#include "audio/LevelWarnings.h"
#include "audio/VkSoundcards.h"
#include "base/PcmFormat.h"
#include "dialogs/ControlFlow.h"
#include "dialogs/TAufnahmedauerSettings.h"
#include "files/FileStream.h"
#include "files/RecordingSyncer.h"
#include "util/AppFont.h"
#include "util/LabelFit.h"
#include "util/SaveDialog.h"
#include "util/ShortCutText.h"
#include "util/WindowActivation.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTime;
class QIcon;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;

namespace tw::settings {
class TIniFile;
class TRegistryCommandReceiver;
} // namespace tw::settings

namespace tw::app {

enum class TAudioState { arsIdle, arsRecording, arsPlaying };

class KeyPressClock;
class LevelMeterBar;
class RecordingWakeup;

inline constexpr int64_t MaxRecordSeconds = 10800; // three hours
inline constexpr uint32_t kSampleRate = base::kRecordingSampleRateHz;
inline constexpr int kMp3Bitrate = base::kRecordingMp3BitrateKbps;
inline constexpr char kProgramTitle[] = "Tonwiege V1.21";

// What the recording thread needs, and nothing more: the file it appends
// to, the byte counter and where to report a failed write.  Owned by the
// window and outliving every recording channel.
struct TRecordTarget {
  files::FileStream *WaveStream = nullptr;
  std::atomic<int32_t> RecordedDataBytes{0};
  // A timed recording ends on this byte of sound (0: no end set); the buffer
  // that reaches it is cut there.
  std::atomic<int32_t> StopAtBytes{0};
  // Why the write failed (errno), set before the failure is posted.
  std::atomic<int> WriteError{0};
  RelayWindow *Relay = nullptr;
  // The level meter and the time display follow the recording thread: it
  // keeps the last buffer's peak here and wakes the window only when what
  // the window shows of it (the meter's drawn level, the recorded second)
  // has changed.  Null: the window looks by its timer instead.
  std::atomic<float> LastPeak{0.0f};
  RecordingWakeup *Wakeup = nullptr;
  // The recording thread's own once the recording runs: what the window was
  // last woken for.  Set before each start.
  int WokenLevel = 0;
  int32_t WokenSecond = 0;
};

class TForm1_TW : public QMainWindow {
  Q_OBJECT

public:
  // `engine` may be null: the PulseAudio engine is made then; likewise
  // `screenReader`: the facade with this platform's drivers.
  explicit TForm1_TW(std::unique_ptr<audio::AudioEngine> engine = nullptr,
                     TTempPaths paths = TTempPaths::Default(),
                     std::unique_ptr<access::TTolkSRD> screenReader = nullptr,
                     QWidget *parent = nullptr);
  ~TForm1_TW() override;

  // False when start-up failed: the window must not be shown and the
  // program ends.
  bool StartupOk() const { return FStartupOk; }

  // Each does nothing in a state it does not belong to.
  void StartRecording();
  void StopRecording();
  void StartPlaying();
  void StopPlaying();

  // A logout, a shutdown or a closed terminal (SIGTERM, SIGHUP, SIGINT): a
  // running recording ends the way a stop does and the window closes without
  // questions; an unsaved recording stays in the temporary files, which the
  // next start offers.
  void EndBySignal();

  // The one entry of every save: the recording (1 = WAV, 2 = MP3) as a new
  // file or appended to `aFilename`; false, after telling the user why,
  // when it failed.
  bool SaveFile(const QString &aFilename, int aFilterIndex, bool aAppendFileS);

  // Audio and device messages relayed from other threads; true when the
  // message is one of ours (handled or dropped as stale).
  bool HandleAudioMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);

  // Gives a menu item another shortcut: its text beside the caption, the key
  // that runs it and the status texts follow.
  void SetItemShortCut(QAction *item, util::TShortCut shortCut);
  static util::TShortCut ItemShortCut(const QAction *item);

  // Reads the settings file and applies it (window, volumes, save folder,
  // font and colours, timed recording); false when the file exists but
  // cannot be read: nothing is applied then.  A missing file is no failure.
  bool LoadIni();
  // Settings file: "Tonwiege.ini" in the folder of the temporary files.
  QString IniFileName() const;

  // Where the commands of later starts of the program arrive (the watcher
  // of the single-instance channel hands them here); owned by the window.
  settings::TRegistryCommandReceiver *CommandReceiver() const { return FCommandReceiver; }

  // State that no control shows as such, read-only.
  TAudioState AudioState() const { return FAudioState; }
  bool Modified() const { return IsModified; }
  bool Mp3Valid() const { return FMp3Valid; }
  // The stopped recording's encoder is still finishing its MP3 file.
  bool Mp3Finishing() const { return FFinishingEncoder != 0; }
  int32_t RecordedDataBytes() const { return FRecordTarget.RecordedDataBytes.load(); }
  audio::HRECORD RecordChannel() const { return FRecordChannel.get(); }
  audio::HSTREAM PlayStream() const { return FPlayStream.get(); }
  audio::HFX EchoHandle() const { return FRecordFxEchoHandle.get(); }
  audio::HFX HallHandle() const { return FRecordFxHallHandle.get(); }
  uint32_t RecordGeneration() const { return FRecordGeneration; }
  uint32_t PlayGeneration() const { return FPlayGeneration; }
  const audio::TSoundcards *SoundcardsRecord() const { return SoundcardsR.get(); }

  // The first show runs FormShowMapped once the window is mapped.
  void setVisible(bool visible) override;

  // The switches of the recording's warnings in the settings file (section
  // "Pegel"); LoadIni and SaveIni call them.
  void ReadLevelSettings(const settings::TIniFile &ini);
  void WriteLevelSettings(settings::TIniFile &ini) const;

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  // Life cycle.
  void FormCreate();
  void FormShow();
  // The rest of the first show, once the window server has the window:
  // devices opened and listed, status bar, focus, notification-area icon.
  void FormShowMapped();
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();
  void CreateControls();
  void CreateMenus();
  void CaptionZuweisen();
  void TabOrdersZuweisen();
  void SchriftartZuweisen();
  void SchalterEinrichten();
  void FensterEinrichten();
  void WMSize();
  // Labels fit their texts, as their texts change.
  void AutoSizeLabels();
  // What the labels were last measured for: AutoSizeLabels runs on every
  // layout request, the time display's changes included.
  util::LabelFit labelFit_;
  // Steps of the layout (SchalterEinrichten).  Check boxes and buttons as
  // wide as the design's rule gives, but never narrower than their captions.
  void SizeControlsToTheirTexts();
  // The status bar as high as its font needs, or as its first panel's lines
  // need where its text is wider than the window; true when its height
  // changed.
  bool FitStatusBarToText();
  // The rows as the design places them in a client area of width x height.
  void PlaceRowsAsDesigned(int width, int height);
  // The rows from the top, each row's controls beside each other while they
  // fit and below each other when not, in reading order; returns the height
  // they take.
  int PlaceRowsBelowEachOther(int width);
  // A layout change or a text that has grown may leave a control covered or
  // cut: the layout runs again then.
  void ClientAreaAsksForRoom();
  // What the client area's layout was last found whole with (empty: not
  // known to be whole).
  dialogs::TLayoutInputs FLayoutFoundWhole;
  // The focused control is scrolled into view when the window scrolls.
  void ScrollFocusIntoView(QWidget *now);
  void InitWindowSize(int width, int height, int minWidth, int minHeight, int maxWidth,
                      int maxHeight);

  // Recording.
  int GetAktRecordSek();
  void BtnRecordClick();
  void CBoxEchoHallClick(QCheckBox *sender);
  void MM_S_EchoHallClick(int tag);
  void MM_S_RecordLauterLeiserClick(int tag);
  void TruncateWave();
  void DeleteTempMp3();
  // Makes the temporary MP3 file anew, empty and private, for the encoder;
  // false when that fails (something that cannot go stands in its place).
  bool CreatePrivateMp3();
  // A sync callback that posts `msg` (wParam = channel, lParam = the user
  // value) to the relay.
  audio::SyncProc PostOnSync(uint32_t msg);
  // Waits, without taking user input, until the encoder of the stopped
  // recording has ended and FMp3Valid says for sure whether its MP3 is
  // complete.
  void WaitForEncoderEnd();

  // Playback.
  void SetAudioState(TAudioState state);
  // Stops playback and says `confirmation`.
  void StopPlayback(const QString &confirmation);
  void BtnPlayClick();
  void BtnLeftRightClick(int tag);
  void TbVolumeChange(QSlider *sender);
  void MM_S_PlayLauterLeiserClick(int tag);
  void RemovePlaySyncs();
  // The idle state, its display, fresh device lists and the focus after a
  // recording or playback has stopped.
  void ShowIdleAfterStop();

  // Position timer and time display.  The display shows whole seconds: it
  // is looked at just after the next second begins, not more often.  While
  // recording, the level meter's tick, which runs anyway, does it
  // (FollowRecordedSecond); TimerPos then does not run.
  void TimerPosTimer();
  void FollowRecordedSecond();
  void TimerCtiHintTimer();

  bool SaveIni();

  // Timed recording: its dialog, the countdown, stop, save and close.
  void MM_S_AufnahmedauerClick();
  void TimerPosTimedPart(int sek);
  // The set length as the recording's last byte, for the recording thread
  // and the engine; none while the timed stop is off.
  void ApplyTimedStop();
  void TimerCloseProgTimer();
  // The right status panel's text for the timed recording.
  QString TimedRecordingPanelText();

  // Font and colour dialog.
  void MM_A_BackFontClick();

  // Devices.
  void UpdateSoundcards();
  void CbInputChange2();
  void CbOutputChange2(bool aMsg);
  void UpdateInputInfo();

  // Command states, menus, status bar and focus.
  void UpdateControlStates();
  void UpdateInputEnable(bool enabled);
  void UpdateOutputEnable(bool enabled);
  void UpdateVolumeREnable();
  void UpdateVolumePEnable();
  void UpdateStatusBar(int nr);
  void MM_DateiClick();
  void MM_SteuerungClick();
  void MM_FensterClick();
  void MM_F_Clicks(int tag);
  void LblInputTextClick();
  void LblOutputTextClick();
  void LblVolumeClick(int tag);
  void RunShortcut(QMenu *menu, QAction *item);
  void RefreshMenu(QMenu *menu);
  bool FocusIfPossible(QWidget *widget);
  bool TrayIconShown() const;
  // Moves the focus, before the controls change, off a control that
  // `willBeEnabled` says is about to be disabled: to `preferred` if it stays
  // enabled, else to the next control in the tab order that does.  Qt would
  // otherwise pass the focus along every control on the way.
  void MoveFocusOffDisabled(const std::function<bool(QWidget *)> &willBeEnabled,
                            QWidget *preferred);
  bool VolumeREnabledNow() const;
  bool VolumePEnabledNow() const;
  void OpenMenuBar();

  // The program's own speech (Form1Speech.cpp), heard only while a screen
  // reader runs.  Speak: a confirmation of what a command did.
  // SpeakForFocus: a text about the focused control, dropped when the focus
  // moves on.  Either is replaced by the program's next text and stopped at
  // the user's next key, as the screen reader does with its own speech.
  void Speak(const QString &text);
  void SpeakForFocus(const QString &text);
  void SilenceOwnSpeech();
  // A warning said is given once it was spoken to its end or replaced by a
  // newer text; one stopped before its end is due again.
  void WarningSaid(const QString &text);
  void WarningCut();
  void SpeechEnded(std::uint64_t id, access::TSpeechEnd how);
  void ConfirmRecordingStopped(int64_t fileBytes);
  void ControlEntered(QWidget *now);
  // Sees the application's events: keys and drop-down lists that open.
  void SpeechEventFilter(QObject *receiver, QEvent *event);

  // Notification-area icon.
  static QIcon ProgramIcon();
  void CreateTrayIcon();
  void FensterMinimierenWiederherstellen(bool MiniS);
  void SetCtiHint();
  QString AudioStateWord() const;
  void CtiClick();
  void PM_Cti_RestoreClick();
  void MM_D_MinimierenClick();
  // The icon goes with the window; a window closed from the notification
  // area ends the program too.
  void HideTrayIconAtClose();

  // Commands of later starts of the program.
  void CreateCommandReceiver();
  // AToken: the activation token the asking start handed on, or empty.
  void WMProgramSetFocus(const QString &AToken = QString());
  // Shows a minimised window again in the state it had before.
  void ShowRestored();
  // This display server's window activation (made when first needed).
  util::TWindowActivation &WindowActivation();
  // A token that lets a program we start now take the focus (Wayland);
  // empty where none is needed or to be had.
  QString ActivationTokenForProgram();
  void WMProgramClose();
  void ParametersReceived(const QString &parameters);

  // Hilfe menu.
  void MM_HilfeClick();
  void MM_H_HilfeKurztastenHistoryClick(int tag);
  void MM_H_MailHomepageSpendenClick(int tag);
  void MM_H_UpdateClick();
  void MM_H_InfoClick();

  // Saving.
  void BtnSaveClick();
  bool SaveDialog1CanClose(const QString &fileName);
  // Whether `fileName` is one of the program's own temporary files (the
  // same file, under whatever name).
  bool IsTemporaryFile(const QString &fileName) const;

  // Keeping a recording through a killed program, a logout or a full disk
  // (Form1Recovery.cpp, Form1FreeSpace.cpp).
  void CreateRecordingGuards();
  // The header refresh and the free-space watch run exactly while recording.
  void FollowRecordingState(TAudioState previous);
  // Opens the temporary WAV file: a recording an earlier run left unsaved is
  // offered first; otherwise the file is made anew.  False when neither works
  // or something other than a plain file of ours stands in its place;
  // `refusal` then holds the message saying why.
  bool OpenTempWavFile(QString &refusal);
  void OfferLeftRecording(int64_t dataBytes, const QDateTime &endedAt);
  void UseLeftRecording(bool keepForNextStart);
  enum class TMp3Encoding { Done, Failed, Cancelled };
  // Encodes the temporary WAV file anew into the temporary MP3 file, with its
  // progress shown and spoken; Esc cancels.
  TMp3Encoding EncodeMp3FromWav();
  void CheckFreeSpace(bool recordingStarts);

  // Reads the system's fonts on a helper thread from the window's first
  // moment on (made before the controls, ended when the window goes).
  TFontWarmUp FFontWarmUp{TFontWarmUp::TStage::FontList};

  // Input level (Form1Levels.cpp): the meter, F7, F8, the silence and
  // clipping warnings.
  enum class TLevelRequest { None, Level, Status };
  void CreateLevelControls(QWidget *client);
  void MM_S_PegelClick();
  void MM_S_AufnahmestatusClick();
  void MM_S_WarnungClick(int tag);
  void RequestLevel(TLevelRequest request);
  void LevelStateChanged();
  void TimerPegelTimer();
  void AnswerLevelRequest(float peak);
  void ShowLevelText(const QString &text);
  void SayDueWarnings();
  bool OpenMonitor();
  void CloseMonitor();

  // Controls (object names equal the member names; the window owns them).
  // They lie on ClientArea, which scrolls in ClientScroll only when even
  // rows below each other cannot fit the window.
  QScrollArea *ClientScroll = nullptr;
  QWidget *ClientArea = nullptr;
  bool FLayingOut = false; // SchalterEinrichten is running
  QLabel *LblInputText = nullptr;
  QLabel *LblInputTyp = nullptr;
  QComboBox *CbInput = nullptr;
  QLabel *LblVolumeRText = nullptr;
  QSlider *TbVolumeR = nullptr;
  QLabel *LblVolumeRProzent = nullptr;
  QCheckBox *CBoxEcho = nullptr;
  QCheckBox *CBoxHall = nullptr;
  QLabel *LblPos = nullptr;
  QPushButton *BtnLeft = nullptr;
  QPushButton *BtnRight = nullptr;
  QLabel *LblOutputText = nullptr;
  QLabel *LblOutputTyp = nullptr;
  QComboBox *CbOutput = nullptr;
  QLabel *LblVolumePText = nullptr;
  QSlider *TbVolumeP = nullptr;
  QLabel *LblVolumePProzent = nullptr;
  QPushButton *BtnRecord = nullptr;
  QPushButton *BtnPlay = nullptr;
  QPushButton *BtnSave = nullptr;
  QStatusBar *StatusBar1 = nullptr;
  QLabel *StatusPanel0 = nullptr;
  QLabel *StatusPanel1 = nullptr;

  QMenu *MM_Datei = nullptr;
  QMenu *MM_Steuerung = nullptr;
  QMenu *MM_Fenster = nullptr;
  QMenu *MM_Ansicht = nullptr;
  QMenu *MM_Hilfe = nullptr;
  QAction *MM_D_Save = nullptr;
  QAction *MM_D_Minimieren = nullptr;
  QAction *MM_D_Beenden = nullptr;
  QAction *MM_S_Record = nullptr;
  QAction *MM_S_Aufnahmedauer = nullptr;
  QAction *MM_S_Play = nullptr;
  QAction *MM_S_Left = nullptr;
  QAction *MM_S_Right = nullptr;
  QAction *MM_S_Echo = nullptr;
  QAction *MM_S_Hall = nullptr;
  QAction *MM_S_RecordLauter = nullptr;
  QAction *MM_S_RecordLeiser = nullptr;
  QAction *MM_S_PlayLauter = nullptr;
  QAction *MM_S_PlayLeiser = nullptr;
  QAction *MM_F_LblPos = nullptr;
  QAction *MM_F_CbOutput = nullptr;
  QAction *MM_F_CbInput = nullptr;
  QAction *MM_A_BackFont = nullptr;
  QAction *MM_H_Hilfe = nullptr;
  QAction *MM_H_Kurztasten = nullptr;
  QAction *MM_H_History = nullptr;
  QAction *MM_H_Mail = nullptr;
  QAction *MM_H_Homepage = nullptr;
  QAction *MM_H_Spenden = nullptr;
  QAction *MM_H_Update = nullptr;
  QAction *MM_H_Info = nullptr;

  QSystemTrayIcon *Cti = nullptr;
  QMenu *PopupMenu_Cti = nullptr;
  QAction *PM_Cti_Restore = nullptr;
  settings::TRegistryCommandReceiver *FCommandReceiver = nullptr;
  // Brings our windows to the front on this display server.
  std::unique_ptr<util::TWindowActivation> FWindowActivation;
  // A token that came while the window sat in the notification area, for
  // the bring-to-front that follows the restore.
  QString FPendingActivationToken;
  // The window's state when it was last minimised.
  Qt::WindowStates FStateBeforeMinimise;

  QTimer *TimerPos = nullptr;
  QTimer *TimerCtiHint = nullptr;
  QTimer *TimerSoundcards = nullptr;
  QTimer *TimerCbInputChange = nullptr;
  QTimer *TimerCbOutputChange = nullptr;
  QTimer *TimerFreeSpace = nullptr; // watches the free space while recording
  QTimer *TimerCloseProg = nullptr;

  util::TSaveDialog SaveDialog1;
  dialogs::TAufnahmedauerSettings AufnahmedauerSettings;
  // What the right status panel shows after a timed recording has ended,
  // until the next recording starts or the timed settings change.
  QString FTimedEndText;

  // The user's font and the background colour of every text-bearing
  // control (0x00BBGGRR), for the whole program; the dialogs get them.
  util::TAppFont AktFont;
  uint32_t AktBackColor = 0xFFFFFF;

  std::unique_ptr<audio::AudioEngine> FEngine;
  TTempPaths FPaths;
  // The checked temporary folder: every file of the program in it is
  // opened, made and removed relative to this descriptor.
  base::UniqueFd FTempFolder;
  std::unique_ptr<RelayWindow> FRelayWindow;
  std::unique_ptr<access::TTolkSRD> FScreenReaderOutput;
  std::unique_ptr<files::FileStream> WaveStream;
  // While recording: the header's sizes and the disk kept up to date.
  std::unique_ptr<files::RecordingSyncer> FRecordingSyncer;
  TRecordTarget FRecordTarget;
  std::unique_ptr<audio::TSoundcards> SoundcardsR;
  std::unique_ptr<audio::TSoundcards> SoundcardsP;

  // The engine's handles, declared after the engine and the syncs and
  // effects after their channels: destruction releases them in that order.
  // FormDestroy releases the channels, the encoder and the stream itself,
  // in the order the shutdown needs, before the engine goes.
  audio::TRecordChannelHandle FRecordChannel;
  audio::TStreamHandle FPlayStream;
  audio::TSyncHandle FPlaySyncEndHandle;
  audio::TSyncHandle FPlayDeviceFailSyncHandle;
  audio::TSyncHandle FRecordDeviceFailSyncHandle;
  audio::TFxHandle FRecordFxEchoHandle;
  audio::TFxHandle FRecordFxHallHandle;
  audio::TEncoderHandle FEncoderHandle;
  bool FMp3Valid = false;
  // The encoder whose end is awaited after a stop (0: none): until it has
  // ended the MP3 file may still be incomplete.
  audio::HENCODE FFinishingEncoder = 0;
  // The engine tells of the end of this recording's encoder, so that its
  // stop does not wait for it.
  bool FEncoderNotified = false;
  // When the current recording started (the save dialog's suggested name).
  QDateTime FRecordStartTime;
  TAudioState FAudioState = TAudioState::arsIdle;
  uint32_t FPlayGeneration = 0;
  uint32_t FRecordGeneration = 0;
  bool IsClosing = false;
  bool IsRunning = false;
  bool IsModified = false;
  bool AppendFileS = false;
  int InputNr = 0;
  bool FStartupOk = true;
  // The temporary files are this run's: made anew, or a left recording taken
  // over.  Until then (a failed start) the end deletes nothing.
  bool FTempFilesOwned = false;
  // An unsaved recording stays for the next start instead of being deleted
  // at the end (ended by a signal, or the user chose so when it was found).
  bool FKeepUnsaved = false;
  // Ja to "Möchten Sie sie jetzt speichern?": the save dialog opens once the
  // window is on the screen.
  bool FSaveLeftRecordingWhenShown = false;
  bool FEndingBySignal = false;
  // The recording was left by an earlier run: its MP3 is made from the WAV
  // file when it is saved as MP3.
  bool FMp3FromWav = false;
  // The free-space warning said during this recording: 0 none, else the
  // bound in minutes it fell under (10, then 2); the text shown with it.
  int FSpaceWarnedBelowMinutes = 0;
  QString FSpaceWarning;
  bool FDestroyed = false;
  // Input level: the meter and its text, its timer (running only while a
  // level is measured), the menu items, the warnings' switches and state.
  LevelMeterBar *PbPegel = nullptr;
  QLabel *LblPegel = nullptr;
  QTimer *TimerPegel = nullptr;
  QAction *MM_S_Pegel = nullptr;
  QAction *MM_S_Aufnahmestatus = nullptr;
  QAction *MM_S_WarnungStille = nullptr;
  QAction *MM_S_WarnungUebersteuerung = nullptr;
  bool WarnungStilleS = true;
  bool WarnungUebersteuerungS = true;
  KeyPressClock *FKeyPressClock = nullptr;
  audio::LevelWarnings FLevelWarnings;
  QStringList FDueWarnings; // shown already, said once the user's own speech had its second
  // The warning said last, while it may still be being spoken: a key that
  // cuts it short makes it due again (see WarningCut).  Its id, by which the
  // screen reader tells its end; 0 where it cannot, and then it counts as
  // spoken once a slow voice would have finished it.
  QString FWarningSpeaking;
  std::uint64_t FWarningSpeechId = 0;
  bool FWarningCutByKey = false;
  std::chrono::steady_clock::time_point FWarningSpokenUntil;
  TLevelRequest FLevelRequest = TLevelRequest::None;
  std::chrono::steady_clock::time_point FLevelRequestAt;
  std::chrono::steady_clock::time_point FMonitorCloseAt;
  std::chrono::steady_clock::time_point FLastPegelTick;
  int FShownRecordSek = -1; // the recorded second the time display shows; -1: none yet
  TAudioState FLevelAudioState = TAudioState::arsIdle; // the state the level timer follows
  // Measures the recording device while idle or playing; released in
  // FormDestroy with the other channels.
  audio::TRecordChannelHandle FMonitorChannel;
  // The program's text about this control may still be spoken.
  QPointer<QWidget> FSpeechFocus;
  // A text of the program may still be spoken: the next key stops it.
  bool FOwnSpeechMayRun = false;
  int FListPopupsShown = 0; // how often a drop-down list has opened
  // The time of the latest key pressed, and of the latest key before the
  // program last spoke (X server milliseconds).
  std::optional<uint32_t> FLastKeyTime;
  std::optional<uint32_t> FSpeechAfterKeyTime;
};

// Advances a generation number, skipping 0.
uint32_t NextGeneration(uint32_t generation);

// The encoder's argument vector for a recording into `mp3File`: never a
// command line, so the file name is passed as it is, whatever it holds.
std::vector<std::string> LameArguments(const QString &mp3File);

// The program entry's loading of the settings once the window exists:
// LoadIni; a file it cannot read is kept aside under a new name and the
// defaults are used, said in one box.  The start goes on either way.
void LoadSettingsAtStart(TForm1_TW &form);

} // namespace tw::app
