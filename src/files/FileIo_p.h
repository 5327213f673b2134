#pragma once
// Descriptor-level helpers of the save and append routines: exact range
// copies, the temporary file of a safe replacement.  (Descriptors, whole
// reads and writes: base/UniqueFd.h, base/PosixIo.h.)

#include "base/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace tw::files::detail {

// Copies exactly `bytes` from `in` at `inOffset` to `out` at `outOffset`
// without moving either descriptor's position.  False when the source ends
// early or anything fails (disk full, file size limit, read error).
bool CopyRange(int in, uint64_t inOffset, int out, uint64_t outOffset, uint64_t bytes);

// The file a save to `target` really writes: `target` made absolute, and
// when it is a symbolic link, the file the link points to.
std::filesystem::path ResolveTarget(const std::string &target);

// Whether `real` (a resolved target) may be replaced: when it exists
// (`existed`, its `old` state) only a regular file may.  False as well when
// it cannot be looked at.
bool InspectTarget(const std::filesystem::path &real, bool &existed, struct stat &old);
// The new file `fd` takes the old target's group where we may, and its
// permission bits (a read-only target is read-only again afterwards); both
// before the rename, so the target never shows other permissions.
bool AdoptTargetMode(int fd, const struct stat &old);
// Renames `from` onto `real` in one step and makes that durable by syncing
// the folder.  A folder that cannot be opened for that fails before the
// rename, while the target is still untouched.
bool RenameIntoPlace(const std::string &from, const std::filesystem::path &real);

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
