#include "settings/IniFile.h"

#include "files/FileStream.h"
#include "files/VkWave.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tw::settings {

namespace {

constexpr char kBomUtf8[] = "\xEF\xBB\xBF";
constexpr char kBomUtf16Le[] = "\xFF\xFE";
constexpr char kBomUtf16Be[] = "\xFE\xFF";
// The permission bits that make a file writable by anyone.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

QStringConverter::Encoding ConverterFor(TIniFile::TEncoding AEncoding) {
  switch (AEncoding) {
  case TIniFile::TEncoding::Utf16LeBom:
    return QStringConverter::Utf16LE;
  case TIniFile::TEncoding::Utf16BeBom:
    return QStringConverter::Utf16BE;
  case TIniFile::TEncoding::Utf8:
  case TIniFile::TEncoding::Utf8Bom:
    break;
  }
  return QStringConverter::Utf8;
}

QByteArray MarkOf(TIniFile::TEncoding AEncoding) {
  switch (AEncoding) {
  case TIniFile::TEncoding::Utf8Bom:
    return QByteArray(kBomUtf8);
  case TIniFile::TEncoding::Utf16LeBom:
    return QByteArray(kBomUtf16Le);
  case TIniFile::TEncoding::Utf16BeBom:
    return QByteArray(kBomUtf16Be);
  case TIniFile::TEncoding::Utf8:
    break;
  }
  return {};
}

TIniFile::TEncoding EncodingOf(const QByteArray &ABytes) {
  if (ABytes.startsWith(kBomUtf8))
    return TIniFile::TEncoding::Utf8Bom;
  if (ABytes.startsWith(kBomUtf16Le))
    return TIniFile::TEncoding::Utf16LeBom;
  if (ABytes.startsWith(kBomUtf16Be))
    return TIniFile::TEncoding::Utf16BeBom;
  return TIniFile::TEncoding::Utf8;
}

// Decimal digits with an optional sign, within the range of a 32-bit integer.
bool ParseInteger(const QString &AText, int &AValue) {
  const QString text = AText.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
    negative = text[i++] == u'-';
  if (i == text.size())
    return false;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9')
      return false;
    value = value * 10 + (c - u'0');
    if (value > qint64(1) << 32)
      return false;
  }
  if (negative)
    value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    return false;
  AValue = static_cast<int>(value);
  return true;
}

int OpenForReading(const QByteArray &APath) {
  int fd;
  do {
    // O_NONBLOCK: a pipe put in the file's place must not hang the start.
    // O_NOFOLLOW: the settings are a file of the program's own folder, not
    // whatever a link there points to.
    fd = ::open(APath.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The whole regular file behind `AFd`; false when it is none, too large or
// a read fails.
bool ReadWholeFile(int AFd, QByteArray &ABytes) {
  struct stat st {};
  if (::fstat(AFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > TIniFile::kMaxFileBytes)
    return false;
  ABytes.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(AFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    if (ABytes.size() + n > TIniFile::kMaxFileBytes)
      return false;
    ABytes.append(buffer, n);
  }
}

// A file the program must not replace: not a regular file (a link is none:
// the save would replace what it points to), or read-only.  The permission
// bits are checked as well as access(), since a process with full rights
// passes access() even for a file the user marked read-only.
bool IsReplaceable(const QByteArray &APath) {
  struct stat st {};
  if (::lstat(APath.constData(), &st) != 0)
    return errno == ENOENT;
  return S_ISREG(st.st_mode) && (st.st_mode & kWriteBits) != 0 &&
         ::access(APath.constData(), W_OK) == 0;
}

// Every surrogate in its pair.  The UTF-16 decoder passes lone ones through.
bool HasOnlyPairedSurrogates(const QString &AText) {
  for (qsizetype i = 0; i < AText.size(); ++i) {
    if (AText[i].isHighSurrogate() && i + 1 < AText.size() && AText[i + 1].isLowSurrogate())
      ++i;
    else if (AText[i].isSurrogate())
      return false;
  }
  return true;
}

bool IsBlank(const QString &ALine) { return ALine.trimmed().isEmpty(); }

} // namespace

void TIniFile::Clear() {
  FEncoding = TEncoding::Utf8;
  FLineBreak = QStringLiteral("\n");
  FSections.clear();
  FSections.push_back(TSection{});
}

bool TIniFile::Load() {
  Clear();
  if (FFileName.isEmpty())
    return false;
  const int fd = OpenForReading(QFile::encodeName(FFileName));
  // No such file, also when a folder on its path is missing or is a file.
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR;
  QByteArray bytes;
  const bool read = ReadWholeFile(fd, bytes);
  ::close(fd);
  return read && LoadFromBytes(bytes);
}

bool TIniFile::LoadFromBytes(const QByteArray &ABytes) {
  Clear();
  const TEncoding encoding = EncodingOf(ABytes);
  const QByteArray body = ABytes.mid(MarkOf(encoding).size());
  const bool wide = encoding == TEncoding::Utf16LeBom || encoding == TEncoding::Utf16BeBom;
  if (wide && body.size() % 2 != 0)
    return false;
  // ConvertInitialBom: the mark has been taken off; whatever follows is text.
  QStringDecoder decoder(ConverterFor(encoding), QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
  const QString text = decoder.decode(body);
  if (decoder.hasError() || !HasOnlyPairedSurrogates(text))
    return false;
  FEncoding = encoding;

  const qsizetype firstBreak = text.indexOf(u'\n');
  if (firstBreak > 0 && text[firstBreak - 1] == u'\r')
    FLineBreak = QStringLiteral("\r\n");

  QStringList lines = text.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast(); // the break behind the last line
  for (QString &line : lines) {
    if (line.endsWith(u'\r'))
      line.chop(1);
    const QString trimmed = line.trimmed();
    if (trimmed.size() >= 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
      FSections.push_back(TSection{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}, line});
      continue;
    }
    TLine entry{line, {}, -1};
    const qsizetype equals = line.indexOf(u'=');
    if (equals > 0 && !trimmed.startsWith(u';') && !trimmed.startsWith(u'#')) {
      entry.Key = line.left(equals).trimmed();
      if (!entry.Key.isEmpty())
        entry.ValuePos = equals + 1;
    }
    FSections.back().Lines.push_back(std::move(entry));
  }
  return true;
}

QByteArray TIniFile::SaveToBytes() const {
  QString text;
  const auto addLine = [&](const QString &ALine) {
    text += ALine;
    text += FLineBreak;
  };
  for (size_t i = 0; i < FSections.size(); ++i) {
    if (i > 0)
      addLine(FSections[i].HeaderText);
    for (const TLine &line : FSections[i].Lines)
      addLine(line.Text);
  }
  QStringEncoder encoder(ConverterFor(FEncoding), QStringConverter::Flag::Stateless);
  return MarkOf(FEncoding) + QByteArray(encoder.encode(text));
}

bool TIniFile::Store() const {
  if (FFileName.isEmpty())
    return false;
  // Replacing goes around the file's write permission (it renames in the
  // folder), so a read-only settings file is refused here, as the user meant.
  if (!IsReplaceable(QFile::encodeName(FFileName)))
    return false;
  const std::string target = FFileName.toStdString();
  std::string temp;
  if (!files::GetTempFileInFolder(target, temp))
    return false;
  bool ok = false;
  {
    files::FileStream stream;
    const QByteArray bytes = SaveToBytes();
    ok = stream.Open(temp, files::FileStream::Mode::OpenReadWrite) &&
         stream.Write(bytes.constData(), static_cast<size_t>(bytes.size())) && stream.Flush();
  }
  ok = ok && files::MoveTempOverTarget(temp, target);
  if (!ok)
    ::unlink(temp.c_str());
  return ok;
}

const TIniFile::TSection *TIniFile::FindSection(const QString &ASection) const {
  // [0] holds the lines above the first section, which belong to none.
  for (size_t i = 1; i < FSections.size(); ++i)
    if (FSections[i].Name.compare(ASection, Qt::CaseInsensitive) == 0)
      return &FSections[i];
  return nullptr;
}

TIniFile::TSection *TIniFile::FindSection(const QString &ASection) {
  return const_cast<TSection *>(std::as_const(*this).FindSection(ASection));
}

const TIniFile::TLine *TIniFile::FindLine(const QString &ASection, const QString &AKey) const {
  const TSection *section = FindSection(ASection);
  if (!section)
    return nullptr;
  for (const TLine &line : section->Lines)
    if (line.ValuePos >= 0 && line.Key.compare(AKey, Qt::CaseInsensitive) == 0)
      return &line;
  return nullptr;
}

QStringList TIniFile::ReadSections() const {
  QStringList names;
  for (size_t i = 1; i < FSections.size(); ++i)
    names.append(FSections[i].Name);
  return names;
}

QStringList TIniFile::ReadSection(const QString &ASection) const {
  QStringList keys;
  if (const TSection *section = FindSection(ASection))
    for (const TLine &line : section->Lines)
      if (line.ValuePos >= 0)
        keys.append(line.Key);
  return keys;
}

bool TIniFile::SectionExists(const QString &ASection) const {
  return FindSection(ASection) != nullptr;
}

bool TIniFile::ValueExists(const QString &ASection, const QString &AKey) const {
  return FindLine(ASection, AKey) != nullptr;
}

QString TIniFile::ReadString(const QString &ASection, const QString &AKey,
                             const QString &ADefault) const {
  const TLine *line = FindLine(ASection, AKey);
  return line ? line->Text.mid(line->ValuePos) : ADefault;
}

int TIniFile::ReadInteger(const QString &ASection, const QString &AKey, int ADefault) const {
  const TLine *line = FindLine(ASection, AKey);
  int value = 0;
  return line && ParseInteger(line->Text.mid(line->ValuePos), value) ? value : ADefault;
}

bool TIniFile::ReadBool(const QString &ASection, const QString &AKey, bool ADefault) const {
  return ReadInteger(ASection, AKey, ADefault ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &ASection, const QString &AKey, const QString &AValue) {
  QString value = AValue;
  value.replace(u'\r', u' ').replace(u'\n', u' ');

  TSection *section = FindSection(ASection);
  if (!section) {
    // A blank line between sections, as a new file has them.
    TSection &last = FSections.back();
    const bool fileEmpty = FSections.size() == 1 && last.Lines.empty();
    if (!fileEmpty && (last.Lines.empty() || !IsBlank(last.Lines.back().Text)))
      last.Lines.push_back(TLine{});
    FSections.push_back(TSection{ASection, {}, u'[' + ASection + u']'});
    section = &FSections.back();
  }
  for (TLine &line : section->Lines) {
    if (line.ValuePos >= 0 && line.Key.compare(AKey, Qt::CaseInsensitive) == 0) {
      line.Text = line.Text.left(line.ValuePos) + value;
      return;
    }
  }
  // A new key goes behind the section's last entry, before the blank lines
  // and comments that lead to the next section.
  size_t insertAt = 0;
  for (size_t i = 0; i < section->Lines.size(); ++i)
    if (section->Lines[i].ValuePos >= 0)
      insertAt = i + 1;
  section->Lines.insert(section->Lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                        TLine{AKey + u'=' + value, AKey, AKey.size() + 1});
}

void TIniFile::WriteInteger(const QString &ASection, const QString &AKey, int AValue) {
  WriteString(ASection, AKey, QString::number(AValue));
}

void TIniFile::WriteBool(const QString &ASection, const QString &AKey, bool AValue) {
  WriteString(ASection, AKey, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace tw::settings
