#pragma once
// Whole reads and writes on plain descriptors.  Every routine retries EINTR
// and continues short transfers, so a caller sees either all its bytes or a
// failure (errno then says why; a read that met the end of the file leaves
// errno as it was).  The positional forms (…At) never move the descriptor's
// position, so two users of one descriptor cannot disturb each other.

#include "base/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace tw::base {

// Opens `path` with `flags`, close-on-exec added, retrying EINTR.  New files
// get `mode` & ~umask.
UniqueFd OpenFile(const std::string &path, int flags, mode_t mode = 0666);

// Size of the regular file behind `fd`; -1 when it is none or on error.
int64_t RegularFileSize(int fd);

// Exactly `bytes` at `offset`; false when the file ends first or on error.
bool ReadAllAt(int fd, uint64_t offset, void *data, size_t bytes);
// All of `bytes` at `offset`; false on any error (disk full, file size limit).
bool WriteAllAt(int fd, uint64_t offset, const void *data, size_t bytes);
// Up to `bytes` at `offset`: fewer only where the file ends or a read fails.
// Returns how many were read.
size_t ReadUpToAt(int fd, uint64_t offset, void *data, size_t bytes);

// All of `bytes` at the descriptor's position (pipes, sockets, appends).
bool WriteAll(int fd, const void *data, size_t bytes);
// One read at the position: the count, 0 at the end, -1 on error.
ssize_t ReadSome(int fd, void *data, size_t bytes);

} // namespace tw::base
