#pragma once
// The keys of the settings file "Tonwiege.ini": their sections, names and
// the defaults that stand in for a missing or invalid value, and the limits
// applied when a value is read.  The main window reads and writes them
// (LoadIni, SaveIni) and applies them to its controls.
//
// SaveIni writes the keys in this order, which is their order in a new file:
//   MainForm:      WindowState, Height, Width, PlayVolume, RecordVolume,
//                  InitialDir, FilterIndex, BackColor, FontName, FontSize,
//                  FontColor, FontCharSet, FontStyle
//   Aufnahmedauer: Seconds, SaveFileS, Filename, FilterIndex, AppendFileS,
//                  CloseProgS
//   Pegel:         WarnungStilleS, WarnungUebersteuerungS
// LoadIni applies them in this order (InitialDir before the timed-recording
// Filename, whose default depends on it):
//   MainForm:      WindowState, Height, Width, FontCharSet, FontColor,
//                  FontName, FontSize, FontStyle, BackColor, PlayVolume,
//                  RecordVolume, InitialDir, FilterIndex
//   Aufnahmedauer: Seconds, SaveFileS, Filename and FilterIndex (together,
//                  TimedRecordingFileName), AppendFileS, CloseProgS
//   Pegel:         WarnungStilleS, WarnungUebersteuerungS

#include <QString>

namespace tw::settings {

class TIniFile;

// The settings file's name in the program's folder of the user's settings.
inline constexpr char kIniFileName[] = "Tonwiege.ini";

struct TIniIntKey {
  const char *Section;
  const char *Name;
  int Default;
};
struct TIniBoolKey {
  const char *Section;
  const char *Name;
  bool Default;
};
struct TIniStringKey {
  const char *Section;
  const char *Name;
  const char *Default;
};

// Reading gives the key's default when the value is missing or invalid.
int ReadIniKey(const TIniFile &AIni, const TIniIntKey &AKey);
bool ReadIniKey(const TIniFile &AIni, const TIniBoolKey &AKey);
QString ReadIniKey(const TIniFile &AIni, const TIniStringKey &AKey);
void WriteIniKey(TIniFile &AIni, const TIniIntKey &AKey, int AValue);
void WriteIniKey(TIniFile &AIni, const TIniBoolKey &AKey, bool AValue);
void WriteIniKey(TIniFile &AIni, const TIniStringKey &AKey, const QString &AValue);

// ---------------------------------------------------------------------------
// Section "MainForm": the window, volumes, save dialog, font and colours.
namespace mainform {

inline constexpr char kSection[] = "MainForm";

inline constexpr TIniIntKey WindowState{kSection, "WindowState", 2};
inline constexpr TIniIntKey Height{kSection, "Height", -1};
inline constexpr TIniIntKey Width{kSection, "Width", -1};
inline constexpr TIniIntKey PlayVolume{kSection, "PlayVolume", 80};
inline constexpr TIniIntKey RecordVolume{kSection, "RecordVolume", 100};
inline constexpr TIniStringKey InitialDir{kSection, "InitialDir", ""};
inline constexpr TIniIntKey FilterIndex{kSection, "FilterIndex", 1};
inline constexpr TIniIntKey BackColor{kSection, "BackColor", 0xFFFFFF}; // white
inline constexpr TIniStringKey FontName{kSection, "FontName", "Arial"};
inline constexpr TIniIntKey FontSize{kSection, "FontSize", 12};  // points
inline constexpr TIniIntKey FontColor{kSection, "FontColor", 0}; // black
inline constexpr TIniIntKey FontCharSet{kSection, "FontCharSet", 0};
inline constexpr TIniIntKey FontStyle{kSection, "FontStyle", -1};

// WindowState as written.
inline constexpr int kWindowStateNormal = 0;
inline constexpr int kWindowStateMinimized = 1;
inline constexpr int kWindowStateMaximized = 2;
// Read back, only 0 means a normal window; anything else (a window saved
// while minimised too) opens maximised.
inline bool IsNormalWindowState(int AValue) { return AValue == kWindowStateNormal; }

// A stored height or width is applied only when it is larger than this.
inline constexpr int kIgnoredWindowSizePx = 100;
inline bool IsAppliedWindowSize(int APixels) { return APixels > kIgnoredWindowSizePx; }

// Volumes are track-bar positions 0..100.
inline constexpr int kMinVolume = 0;
inline constexpr int kMaxVolume = 100;
int LimitVolume(int AValue);

// The font's character set is the value's low 8 bits.
inline int FontCharSetFromIni(int AValue) { return AValue & 0xFF; }
// FontStyle: 1 is bold, any other value regular.
inline constexpr int kFontStyleRegular = 0;
inline constexpr int kFontStyleBold = 1;
inline bool IsBoldFontStyle(int AValue) { return AValue == kFontStyleBold; }
inline int FontStyleToIni(bool ABold) { return ABold ? kFontStyleBold : kFontStyleRegular; }

// The save dialog's initial folder: the stored one if that folder exists,
// otherwise (also when nothing is stored) `AMusicFolder`.
QString ResolveInitialDir(const QString &AStored, const QString &AMusicFolder);

} // namespace mainform

// ---------------------------------------------------------------------------
// Section "Aufnahmedauer": the stored part of the timed-recording settings
// (its on/off switch is not stored, so timed recording is off after a start).
namespace aufnahmedauer {

inline constexpr char kSection[] = "Aufnahmedauer";

inline constexpr TIniIntKey Seconds{kSection, "Seconds", 15};
inline constexpr TIniBoolKey SaveFileS{kSection, "SaveFileS", false};
inline constexpr TIniStringKey Filename{kSection, "Filename", ""};
inline constexpr TIniIntKey FilterIndex{kSection, "FilterIndex", 1}; // 1 WAV, 2 MP3
inline constexpr TIniBoolKey AppendFileS{kSection, "AppendFileS", false};
inline constexpr TIniBoolKey CloseProgS{kSection, "CloseProgS", false};

// The base name of the file a timed recording is saved to when none is set.
inline constexpr char kDefaultBaseName[] = "KeinName.";

// A duration of 0 seconds or less becomes 1; no upper limit is applied here.
inline int LimitSeconds(int AValue) { return AValue <= 0 ? 1 : AValue; }
// A file type outside 1..2 becomes 1 (WAV).
inline int LimitFilterIndex(int AValue) { return AValue == 1 || AValue == 2 ? AValue : 1; }

// Replaces the extension of the file name's last part (from its last '.')
// by `AExtension` (with its dot), or adds it when the name has none.
QString ChangeFileExt(const QString &AFileName, const QString &AExtension);

// The timed recording's file as read: an empty `AFilename` becomes
// `AInitialDir` (with a '/' added if missing) + "KeinName."; then the
// extension is replaced by ".wav" or ".mp3" after LimitFilterIndex, or added
// if the name has none.
QString TimedRecordingFileName(const QString &AFilename, const QString &AInitialDir,
                               int AFilterIndex);

} // namespace aufnahmedauer

// ---------------------------------------------------------------------------
// Section "Pegel": the switches of the warnings a running recording gives
// (ten seconds of silence, clipping).  A section of its own, so that a
// version without these warnings reads the file as before and writes the
// section back unchanged.
namespace pegel {

inline constexpr char kSection[] = "Pegel";

inline constexpr TIniBoolKey WarnungStilleS{kSection, "WarnungStilleS", true};
inline constexpr TIniBoolKey WarnungUebersteuerungS{kSection, "WarnungUebersteuerungS", true};

} // namespace pegel

} // namespace tw::settings
