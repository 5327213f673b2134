// Safe replacement of a target file: temporary file in the target's folder,
// fsync, rename over the target, fsync of the folder.

#include "files/VkWave.h"

#include "base/PosixIo.h"
#include "files/FileIo_p.h"
#include "files/FileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tw::files {

namespace fs = std::filesystem;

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
    bool existed = false;
    if (!detail::InspectTarget(target, existed, old))
      return false;
    if (existed) {
      // O_NOFOLLOW: the name must still be the plain file we created.
      const base::UniqueFd temp = base::OpenFile(ATempName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
      if (!temp || !detail::AdoptTargetMode(temp.Get(), old))
        return false;
    }
    return detail::RenameIntoPlace(ATempName, target);
  } catch (...) {
    return false;
  }
}

bool SaveStreamSafely(FileStream *AStream, const std::string &ATarget) {
  if (!AStream || !AStream->IsOpen()) {
    errno = 0;
    return false;
  }
  const int64_t position = AStream->Position();
  bool ok = false;
  int error = 0;
  try {
    detail::TempFile temp;
    const int64_t size = AStream->Size();
    errno = 0;
    ok = size >= 0 && temp.Create(ATarget) && temp.Fill([&](int fd) {
      return detail::CopyRange(AStream->Fd(), 0, fd, 0, static_cast<uint64_t>(size));
    }) && temp.MoveOver(ATarget);
    // Taken before the temporary file goes: its removal must not hide why.
    error = ok ? 0 : errno;
  } catch (...) {
    ok = false;
  }
  // The copy reads with explicit offsets; this only guards the promise.
  if (position >= 0)
    AStream->Seek(static_cast<uint64_t>(position));
  errno = error;
  return ok;
}

bool SaveFileSafely(const std::string &ASource, const std::string &ATarget) {
  FileStream source;
  if (!source.Open(ASource, FileStream::Mode::OpenRead))
    return false;
  // A folder opens for reading too; only a file is a source.
  if (base::RegularFileSize(source.Fd()) < 0) {
    errno = 0;
    return false;
  }
  return SaveStreamSafely(&source, ATarget);
}

} // namespace tw::files
