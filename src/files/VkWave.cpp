// Safe replacement of a target file: temporary file in the target's folder,
// fsync, rename over the target, fsync of the folder.

#include "files/VkWave.h"

#include "base/PosixIo.h"
#include "files/FileIo_p.h"
#include "files/FileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::files {

namespace fs = std::filesystem;

namespace {

// The permission bits that pass from an old target to its replacement.
constexpr mode_t kPermissionBits = 0777;

// The folder, opened so that a rename in it can be made durable: without
// its fsync a crash right after the save could bring back the old entry.
base::UniqueFd OpenFolder(const fs::path &folder) {
  return base::OpenFile(folder.string(), O_RDONLY | O_DIRECTORY);
}

} // namespace

bool GetTempFileInFolder(const std::string &ATarget, std::string &ATempName) {
  ATempName.clear();
  try {
    if (ATarget.empty())
      return false;
    const fs::path target = detail::ResolveTarget(ATarget);
    const fs::path folder = target.parent_path();
    struct stat st {};
    if (folder.empty() || !target.has_filename() || ::stat(folder.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
      return false;
    const base::UniqueFd fd = detail::CreateNamedTempFile(folder, ATempName);
    return fd.IsValid();
  } catch (...) {
  }
  return false;
}

bool MoveTempOverTarget(const std::string &ATempName, const std::string &ATarget) {
  try {
    if (ATempName.empty() || ATarget.empty())
      return false;
    const fs::path target = detail::ResolveTarget(ATarget);
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (!existed && errno != ENOENT)
      return false;
    if (existed) {
      // Only a file is replaced, never a folder, device or pipe.
      if (!S_ISREG(old.st_mode))
        return false;
      // The new file takes the old one's group where we may set it, and its
      // permission bits; both before the rename, so the target never shows
      // other permissions, and a read-only target comes back read-only.
      if (::chown(ATempName.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not a member of that group: the file keeps ours.
      }
      if (::chmod(ATempName.c_str(), old.st_mode & kPermissionBits) != 0)
        return false;
    }
    // Opened before the rename: a folder we cannot sync fails the save while
    // the target is still untouched.
    const base::UniqueFd folder = OpenFolder(target.parent_path());
    if (!folder)
      return false;
    if (::rename(ATempName.c_str(), target.c_str()) != 0)
      return false;
    // The target is replaced now, so this is a success whatever the sync
    // says; reporting failure would invite saving (or appending) again.
    ::fsync(folder.Get());
    return true;
  } catch (...) {
    return false;
  }
}

bool SaveStreamSafely(FileStream *AStream, const std::string &ATarget) {
  if (!AStream || !AStream->IsOpen())
    return false;
  const int64_t position = AStream->Position();
  bool ok = false;
  try {
    detail::TempFile temp;
    const int64_t size = AStream->Size();
    ok = size >= 0 && temp.Create(ATarget) && temp.Fill([&](int fd) {
      return detail::CopyRange(AStream->Fd(), 0, fd, 0, static_cast<uint64_t>(size));
    }) && temp.MoveOver(ATarget);
  } catch (...) {
    ok = false;
  }
  // The copy reads with explicit offsets; this only guards the promise.
  if (position >= 0)
    AStream->Seek(static_cast<uint64_t>(position));
  return ok;
}

bool SaveFileSafely(const std::string &ASource, const std::string &ATarget) {
  FileStream source;
  if (!source.Open(ASource, FileStream::Mode::OpenRead))
    return false;
  // A folder opens for reading too; only a file is a source.
  if (base::RegularFileSize(source.Fd()) < 0)
    return false;
  return SaveStreamSafely(&source, ATarget);
}

} // namespace tw::files
