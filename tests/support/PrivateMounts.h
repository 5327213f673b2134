#pragma once
// Small file systems for tests that need a disk running full: a tmpfs of a
// chosen size, mounted in a mount namespace of the test process's own, so
// nothing outside the test sees it and the kernel removes it with the
// process.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tw::test {

// Gives this process a mount namespace of its own (as root directly, else
// through a user namespace where the kernel allows one).  Call it first
// thing in main, while the process has a single thread.  False, with the
// reason in `why`, when neither is possible.
bool EnterPrivateMountNamespace(std::string *why);
// Whether EnterPrivateMountNamespace succeeded.
bool InPrivateMountNamespace();

// A tmpfs of `sizeBytes` (rounded up to whole pages) on `folder`, which must
// exist; unmounted by the destructor.
class SmallTmpfs {
public:
  SmallTmpfs(const std::filesystem::path &folder, uint64_t sizeBytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs &) = delete;
  SmallTmpfs &operator=(const SmallTmpfs &) = delete;
  bool Mounted() const { return mounted_; }
  const std::string &Error() const { return error_; }

private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string error_;
};

} // namespace tw::test
