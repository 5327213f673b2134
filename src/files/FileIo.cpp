#include "files/FileIo_p.h"

#include "base/PosixIo.h"
#include "files/VkWave.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tw::files::detail {

namespace fs = std::filesystem;

namespace {

constexpr const char *kTempPrefix = "twg";
constexpr const char *kTempSuffix = ".tmp";
// Names are random, so a clash is rare; the bound only stops a loop in a
// folder that is somehow full of them.
constexpr int kTempNameAttempts = 1000;
// The permission bits that pass from an old target to its replacement.
constexpr mode_t kPermissionBits = 0777;

std::atomic<bool> gUnnamedAllowed{true};

std::string RandomHex(std::random_device &random) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(random()));
  return text;
}

// Large enough for few system calls, small enough that one call never
// blocks for long.
constexpr uint64_t kKernelCopyChunk = uint64_t(64) << 20;
constexpr size_t kBufferCopyBytes = size_t(1) << 20;

// The portable copy through a buffer, used where the kernel cannot copy
// between the two files itself.
bool BufferCopy(int in, uint64_t inOffset, int out, uint64_t outOffset, uint64_t bytes) {
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(bytes, kBufferCopyBytes)));
  while (bytes > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, buffer.size()));
    // Fails on a read error and when the source ends before `bytes`.
    if (!base::ReadAllAt(in, inOffset, buffer.data(), n) ||
        !base::WriteAllAt(out, outOffset, buffer.data(), n))
      return false;
    inOffset += n;
    outOffset += n;
    bytes -= n;
  }
  return true;
}

} // namespace

bool CopyRange(int in, uint64_t inOffset, int out, uint64_t outOffset, uint64_t bytes) {
  // The kernel copies between two files without passing the data through
  // user space; where it cannot (other file systems, old kernels), or when
  // it stops early, the buffered copy takes over from where it stopped and
  // meets any real error (disk full, read error) itself.
  loff_t inPos = static_cast<loff_t>(inOffset);
  loff_t outPos = static_cast<loff_t>(outOffset);
  while (bytes > 0) {
    const auto chunk = static_cast<size_t>(std::min(bytes, kKernelCopyChunk));
    const ssize_t n = ::copy_file_range(in, &inPos, out, &outPos, chunk, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    bytes -= static_cast<uint64_t>(n);
  }
  return bytes == 0 ||
         BufferCopy(in, static_cast<uint64_t>(inPos), out, static_cast<uint64_t>(outPos), bytes);
}

fs::path ResolveTarget(const std::string &target) {
  fs::path path = fs::absolute(fs::path(target));
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    // Saving through a link replaces the file it points to and keeps the
    // link, as writing to the link would.
    fs::path real = fs::weakly_canonical(path, ec);
    if (!ec && !real.empty())
      return real;
  }
  return path;
}

bool InspectTarget(const fs::path &real, bool &existed, struct stat &old) {
  existed = ::stat(real.c_str(), &old) == 0;
  if (!existed)
    return errno == ENOENT;
  // Only a file is replaced, never a folder, device or pipe.
  return S_ISREG(old.st_mode);
}

bool AdoptTargetMode(int fd, const struct stat &old) {
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Not a member of that group: the file keeps ours.
  }
  return ::fchmod(fd, old.st_mode & kPermissionBits) == 0;
}

bool RenameIntoPlace(const std::string &from, const fs::path &real) {
  // Without the folder's sync a crash right after the save could bring
  // back the old entry.
  const base::UniqueFd folder = base::OpenFile(real.parent_path().string(), O_RDONLY | O_DIRECTORY);
  if (!folder || ::rename(from.c_str(), real.c_str()) != 0)
    return false;
  // The target is replaced now, so this is a success whatever the sync
  // says; reporting failure would invite saving (or appending) again.
  ::fsync(folder.Get());
  return true;
}

base::UniqueFd CreateNamedTempFile(const fs::path &folder, std::string &name) {
  name.clear();
  std::random_device random;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const fs::path candidate = folder / (kTempPrefix + RandomHex(random) + kTempSuffix);
    // O_EXCL makes the name ours alone.  0666 lets the umask decide, as
    // for any new file: a save to a new name keeps this mode.
    base::UniqueFd fd = base::OpenFile(candidate.string(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd) {
      name = candidate.string();
      return fd;
    }
    if (errno != EEXIST && errno != EINTR)
      break;
  }
  return {};
}

void SetUnnamedTempFilesAllowed(bool allowed) { gUnnamedAllowed.store(allowed); }

TempFile::~TempFile() {
  // Removing it must not change what errno says about the failure before.
  const int error = errno;
  if (!name_.empty() && !moved_)
    ::unlink(name_.c_str());
  fd_.Reset();
  errno = error;
}

bool TempFile::Create(const std::string &target) {
  fd_.Reset();
  name_.clear();
  unnamed_ = moved_ = false;
  if (target.empty())
    return false;
  const fs::path real = ResolveTarget(target);
  const fs::path folder = real.parent_path();
  struct stat st {};
  if (folder.empty() || !real.has_filename() || ::stat(folder.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return false;
  if (gUnnamedAllowed.load()) {
    // A file without a name until it is complete.  File systems that
    // cannot make one refuse (EOPNOTSUPP, or EISDIR from kernels that do
    // not know the flag); they get a named file instead.  Without /proc
    // the finished file could not be given its name.
    fd_ = base::OpenFile(folder.string(), O_RDWR | O_TMPFILE);
    if (fd_ && ::access("/proc/self/fd", X_OK) == 0) {
      unnamed_ = true;
      return true;
    }
    fd_.Reset();
  }
  fd_ = CreateNamedTempFile(folder, name_);
  return fd_.IsValid();
}

bool TempFile::Fill(const std::function<bool(int fd)> &write) {
  if (!fd_ || moved_)
    return false;
  return write(fd_.Get()) && ::fsync(fd_.Get()) == 0;
}

bool TempFile::LinkIntoFolder(const fs::path &folder) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
  std::random_device random;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const fs::path candidate = folder / (kTempPrefix + RandomHex(random) + kTempSuffix);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      name_ = candidate.string();
      return true;
    }
    if (errno != EEXIST && errno != EINTR)
      return false;
  }
  return false;
}

bool TempFile::MoveOver(const std::string &target) {
  if (!fd_ || moved_)
    return false;
  try {
    const fs::path real = ResolveTarget(target);
    struct stat old {};
    bool existed = false;
    if (!InspectTarget(real, existed, old) || (existed && !AdoptTargetMode(fd_.Get(), old)))
      return false;
    // An unnamed file gets a name of its own first (linkat cannot replace a
    // file), then takes the target's in one step.  Only a kill between the
    // two leaves it behind, complete, under its twg name.
    if ((unnamed_ && !LinkIntoFolder(real.parent_path())) || !RenameIntoPlace(name_, real))
      return false;
    moved_ = true;
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace tw::files::detail
