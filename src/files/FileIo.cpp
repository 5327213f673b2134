#include "files/FileIo_p.h"

#include "base/PosixIo.h"
#include "files/VkWave.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace tw::files::detail {

namespace fs = std::filesystem;

namespace {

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

TempFile::~TempFile() {
  if (!name_.empty() && !moved_)
    ::unlink(name_.c_str());
}

bool TempFile::Create(const std::string &target) {
  std::string name;
  if (!GetTempFileInFolder(target, name))
    return false;
  name_ = std::move(name);
  moved_ = false;
  return true;
}

bool TempFile::Fill(const std::function<bool(int fd)> &write) {
  if (name_.empty() || moved_)
    return false;
  // O_NOFOLLOW: the name must still be the plain file we created, not a
  // link someone put in its place.
  base::UniqueFd fd = base::OpenFile(name_, O_WRONLY | O_TRUNC | O_NOFOLLOW);
  if (!fd || !write(fd.Get()))
    return false;
  if (::fsync(fd.Get()) != 0)
    return false;
  return fd.Close();
}

bool TempFile::MoveOver(const std::string &target) {
  if (name_.empty() || moved_ || !MoveTempOverTarget(name_, target))
    return false;
  moved_ = true;
  return true;
}

} // namespace tw::files::detail
