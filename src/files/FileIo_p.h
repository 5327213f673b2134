#pragma once
// Descriptor-level helpers of the save and append routines: exact range
// copies, the temporary file of a safe replacement.  (Descriptors, whole
// reads and writes: base/UniqueFd.h, base/PosixIo.h.)

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tw::files::detail {

// Copies exactly `bytes` from `in` at `inOffset` to `out` at `outOffset`
// without moving either descriptor's position.  False when the source ends
// early or anything fails (disk full, file size limit, read error).
bool CopyRange(int in, uint64_t inOffset, int out, uint64_t outOffset, uint64_t bytes);

// The file a save to `target` really writes: `target` made absolute, and
// when it is a symbolic link, the file the link points to.
std::filesystem::path ResolveTarget(const std::string &target);

// The temporary file of one safe replacement.  Deleted when this object
// goes, unless it has been moved over its target.
class TempFile {
public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  // GetTempFileInFolder for `target`.
  bool Create(const std::string &target);
  // Opens the temporary file empty for writing, lets `write` fill it through
  // the descriptor, forces it to disk and closes it.  False when any step
  // fails.
  bool Fill(const std::function<bool(int fd)> &write);
  // MoveTempOverTarget; afterwards the name belongs to the target.
  bool MoveOver(const std::string &target);
  const std::string &Name() const { return name_; }

private:
  std::string name_;
  bool moved_ = false;
};

} // namespace tw::files::detail
