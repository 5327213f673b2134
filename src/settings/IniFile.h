#pragma once
// An INI settings file held whole in memory.
//
// `[Section]` lines and `Key=Value` lines; section and key names are compared
// without regard to case.  Every line the program does not know (other
// sections, other keys, comments, blank lines) is kept with its place, so a
// file edited by hand survives a run of the program.  A value is the rest of
// its line after the first '=', exactly as written.
//
// Encoding: a byte-order mark at the start chooses UTF-8 or UTF-16 (little or
// big endian); without one the file is UTF-8.  The file is written back in the
// encoding it was read in, with its mark, and with the line breaks it had
// (CR LF or LF).  A new file is UTF-8 without a mark, with LF line breaks.
//
// Storing goes through the safe replacement of the save routines: the whole
// new content is written into a temporary file in the same folder, forced to
// disk and renamed over the file, so a crash never leaves half a file.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace tw::settings {

class TIniFile {
public:
  enum class TEncoding {
    Utf8,       // no byte-order mark
    Utf8Bom,    // EF BB BF
    Utf16LeBom, // FF FE
    Utf16BeBom, // FE FF
  };

  TIniFile() = default;
  // Names the file; nothing is read until Load.
  explicit TIniFile(const QString &AFileName) : FFileName(AFileName) {}

  const QString &FileName() const { return FFileName; }
  TEncoding Encoding() const { return FEncoding; }

  // Reads the file named at construction.  A missing file is no failure: the
  // object is then empty and a later Store writes a new file.  False when the
  // file exists but cannot be read (no permission, not a regular file, larger
  // than kMaxFileBytes), cannot be decoded (invalid UTF-8 or UTF-16) or is
  // no text (control characters other than tab and line breaks); the object
  // is then empty too.
  bool Load();
  // The same for bytes in memory.
  bool LoadFromBytes(const QByteArray &ABytes);
  // The whole file as it would be stored, mark included.
  QByteArray SaveToBytes() const;
  // Writes the whole content over the file.  False when the file is
  // read-only, its folder is missing or not writable, or writing fails; the
  // file on disk is then unchanged.
  bool Store() const;

  QStringList ReadSections() const;                       // section names, in file order
  QStringList ReadSection(const QString &ASection) const; // key names, in file order
  bool SectionExists(const QString &ASection) const;
  bool ValueExists(const QString &ASection, const QString &AKey) const;

  // The value of the key, or ADefault when the key is missing.  An empty
  // value ("Key=") is a value.
  QString ReadString(const QString &ASection, const QString &AKey, const QString &ADefault) const;
  // The value as a decimal 32-bit integer (spaces around it allowed), or
  // ADefault when the key is missing or its value is no such integer.
  int ReadInteger(const QString &ASection, const QString &AKey, int ADefault) const;
  // Any non-zero integer is true, zero false; ADefault when missing or invalid.
  bool ReadBool(const QString &ASection, const QString &AKey, bool ADefault) const;

  // Sets the value of the key: an existing key keeps its line, a new key is
  // added behind the last entry of its section, a new section is added at
  // the end of the file.  Line breaks inside AValue become spaces (a value
  // cannot span lines).
  void WriteString(const QString &ASection, const QString &AKey, const QString &AValue);
  void WriteInteger(const QString &ASection, const QString &AKey, int AValue);
  void WriteBool(const QString &ASection, const QString &AKey, bool AValue); // "1" / "0"

  // A settings file larger than this is not read.
  static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

private:
  struct TLine {
    QString Text;            // the line as it stands in the file (without line break)
    QString Key;             // trimmed name before '='; empty for other lines
    qsizetype ValuePos = -1; // index in Text just behind the '='
  };
  struct TSection {
    QString Name;             // empty for the lines above the first section
    std::vector<TLine> Lines; // the header line (if any) is not among them
    QString HeaderText;
  };

  void Clear();
  const TSection *FindSection(const QString &ASection) const;
  TSection *FindSection(const QString &ASection);
  const TLine *FindLine(const QString &ASection, const QString &AKey) const;

  QString FFileName;
  TEncoding FEncoding = TEncoding::Utf8;
  QString FLineBreak = QStringLiteral("\n");
  std::vector<TSection> FSections =
      std::vector<TSection>(1); // [0]: the lines above the first section
};

} // namespace tw::settings
