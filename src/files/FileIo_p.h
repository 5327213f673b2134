#pragma once
// Descriptor-level helpers of the save and append routines: exact range
// copies, the temporary file of a safe replacement.  (Descriptors, whole
// reads and writes: base/UniqueFd.h, base/PosixIo.h.)

#include "base/UniqueFd.h"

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

// Creates a new, empty file `twg<hex>.tmp` with a random name in `folder`
// (O_EXCL: the name is ours alone) and returns it open for writing, its
// name in `name`.  Invalid when none can be created.
base::UniqueFd CreateNamedTempFile(const std::filesystem::path &folder, std::string &name);

// Whether safe replacements may build their new file as an unnamed file
// (on by default; tests turn it off to take the path of file systems that
// cannot).
void SetUnnamedTempFilesAllowed(bool allowed);

// The temporary file of one safe replacement.  Where the file system can,
// it has no name until it is complete (O_TMPFILE): a save killed half-way
// then leaves nothing behind.  Elsewhere it is a named `twg<hex>.tmp` in the
// target's folder.  Deleted when this object goes, unless it has been moved
// over its target.
class TempFile {
public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  // Creates the file in the folder of `target`.
  bool Create(const std::string &target);
  // Lets `write` fill the empty file through its descriptor, then forces it
  // to disk.  False when any step fails.
  bool Fill(const std::function<bool(int fd)> &write);
  // Puts the finished file in the place of `target` (MoveTempOverTarget's
  // rules: the old target's permission bits pass on, the rename is atomic
  // and the folder synced).
  bool MoveOver(const std::string &target);
  bool IsUnnamed() const { return unnamed_; }
  // The file's name; empty while it has none.
  const std::string &Name() const { return name_; }

private:
  bool LinkIntoFolder(const std::filesystem::path &folder);

  base::UniqueFd fd_;
  std::string name_;
  bool unnamed_ = false;
  bool moved_ = false;
};

} // namespace tw::files::detail
