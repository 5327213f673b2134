// The program's own folder and the files in it: whatever is planted at one
// of our names (a link to a file or a device, a pipe, a folder, a second
// name of another file, a file of another user), opening, removing and
// making our file anew never changes anything outside the folder, and a
// folder that is not ours alone is refused.  Every case runs as root and as
// an unprivileged user (a throwaway uid in a child process), since the
// program runs as either.

#include "TestSupport.h"

#include "base/OwnFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tw::base::OwnProblem;

// An unprivileged user with no account: nothing on the machine belongs to
// it but what the test gives it.
constexpr uid_t kThrowawayUid = 61234;
// Another user, the owner of what is foreign to the user under test.
constexpr uid_t kNobodyUid = 65534;

struct RunAs {
  const char *name;
  uid_t uid;
};
const RunAs kUsers[] = {{"root", 0}, {"an unprivileged user", kThrowawayUid}};

// What a child reports back.
struct Outcome {
  bool ran = false; // the child finished in time
  OwnProblem problem = OwnProblem::Failed;
  int error = 0;
  unsigned newMode = 0; // mode of the file opened (when taken)
  uid_t newOwner = 0;
};

// Runs `body` in a child process as `uid` (with umask 0, so modes are the
// code's own), and gives back what it reported.  A child that hangs (on a
// pipe, say) is killed after a generous bound and reported as not ran.
Outcome InChild(uid_t uid, const std::function<Outcome()> &body) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                     ::setresuid(uid, uid, uid) != 0))
      ::_exit(2);
    ::umask(0);
    Outcome outcome = body();
    outcome.ran = true;
    const ssize_t written = ::write(pipeFds[1], &outcome, sizeof outcome);
    ::_exit(written == static_cast<ssize_t>(sizeof outcome) ? 0 : 3);
  }
  ::close(pipeFds[1]);
  Outcome outcome;
  pollfd pfd{pipeFds[0], POLLIN, 0};
  if (pid > 0 && ::poll(&pfd, 1, 60000) == 1 &&
      ::read(pipeFds[0], &outcome, sizeof outcome) != static_cast<ssize_t>(sizeof outcome))
    outcome = {};
  ::close(pipeFds[0]);
  if (pid > 0) {
    ::kill(pid, SIGKILL); // harmless when it has ended
    ::waitpid(pid, nullptr, 0);
  }
  return outcome;
}

// What a victim looks like: kind, mode, owner, and content of a file.
struct Snapshot {
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  std::string content;
  bool operator==(const Snapshot &) const = default;
};

Snapshot Look(const fs::path &path) {
  Snapshot s;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return s;
  s.exists = true;
  s.mode = st.st_mode;
  s.owner = st.st_uid;
  if (S_ISREG(st.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    s.content.assign(std::istreambuf_iterator<char>(in), {});
  }
  return s;
}

void MakeFile(const fs::path &path, const std::string &content, mode_t mode, uid_t owner) {
  std::ofstream(path, std::ios::binary) << content;
  ::chmod(path.c_str(), mode);
  EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
}

// A fresh world for one case: `outside` holds the victims, `folder` is the
// program's folder, owned by the user under test.
class OwnFilesWorld {
public:
  explicit OwnFilesWorld(uid_t user) : user_(user) {
    // The unprivileged user must reach its folder through ours.
    ::chmod(temp_.path().c_str(), 0755);
    fs::create_directory(outside());
    ::chmod(outside().c_str(), 0755);
    fs::create_directory(folder());
    EXPECT_EQ(::chown(folder().c_str(), user, user), 0);
    ::chmod(folder().c_str(), 0700);
  }
  fs::path outside() const { return temp_ / "outside"; }
  fs::path folder() const { return temp_ / "Tonwiege"; }
  fs::path ours() const { return folder() / kName; }
  uid_t user() const { return user_; }
  static constexpr char kName[] = "bass.wav.tmp";

private:
  tw::test::TempFolder temp_;
  uid_t user_;
};

// The things a planter may leave at our file's name.  `victim` is what must
// stay as it was; `plant` puts the thing in place.
struct Planted {
  const char *name;
  std::function<fs::path(const OwnFilesWorld &)> plant; // returns the victim
  OwnProblem whenOpened;                                // opening for reading and writing
  bool goesWhenRemoved;                                 // the name can be taken back
};

const Planted kPlanted[] = {
    {"a link to the user's file",
     [](const OwnFilesWorld &w) {
       const fs::path victim = w.outside() / "notizen.txt";
       MakeFile(victim, "Einkaufsliste: Brot, Milch\n", 0644, w.user());
       fs::create_symlink(victim, w.ours());
       return victim;
     },
     OwnProblem::Link, true},
    {"a link to a root file",
     [](const OwnFilesWorld &w) {
       const fs::path victim = w.outside() / "root-eigen.conf";
       MakeFile(victim, "geheim=1\n", 0644, 0);
       fs::create_symlink(victim, w.ours());
       return victim;
     },
     OwnProblem::Link, true},
    {"a link to a device",
     [](const OwnFilesWorld &w) {
       fs::create_symlink("/dev/zero", w.ours());
       return fs::path("/dev/zero");
     },
     OwnProblem::Link, true},
    {"a pipe",
     [](const OwnFilesWorld &w) {
       ::mkfifo(w.ours().c_str(), 0600);
       EXPECT_EQ(::chown(w.ours().c_str(), w.user(), w.user()), 0);
       return w.ours();
     },
     OwnProblem::NotRegular, true},
    {"a folder with something in it",
     [](const OwnFilesWorld &w) {
       fs::create_directory(w.ours());
       const fs::path inside = w.ours() / "inhalt.txt";
       MakeFile(inside, "bleibt\n", 0600, w.user());
       EXPECT_EQ(::chown(w.ours().c_str(), w.user(), w.user()), 0);
       return inside;
     },
     OwnProblem::NotRegular, false},
    {"a second name of the user's file",
     [](const OwnFilesWorld &w) {
       const fs::path victim = w.outside() / "tagebuch.txt";
       MakeFile(victim, "Liebes Tagebuch\n", 0640, w.user());
       fs::create_hard_link(victim, w.ours());
       return victim;
     },
     OwnProblem::MoreNames, true},
    {"a file of another user",
     [](const OwnFilesWorld &w) {
       MakeFile(w.ours(), "fremd\n", 0644, kNobodyUid);
       return w.ours();
     },
     OwnProblem::ForeignOwner, true},
};

// Planting things of other users, and running as one, needs root.
#define SKIP_UNLESS_ROOT()                                                                         \
  if (::geteuid() != 0)                                                                            \
  GTEST_SKIP() << "needs root to plant files of other users and to run as one"

TEST(OwnFiles, NothingPlantedAtOurNameIsChangedOrFollowed) {
  SKIP_UNLESS_ROOT();
  for (const RunAs &user : kUsers) {
    for (const Planted &planted : kPlanted) {
      SCOPED_TRACE(std::string(planted.name) + ", run as " + user.name);
      const OwnFilesWorld world(user.uid);
      const fs::path victim = planted.plant(world);
      const Snapshot before = Look(victim);
      ASSERT_TRUE(before.exists);

      // As the temporary WAV file is opened at the start.
      const Outcome opened = InChild(user.uid, [&] {
        Outcome o;
        const tw::base::OwnOpen folder = tw::base::OpenOwnFolder(world.folder().string(), false);
        if (!folder)
          return o;
        tw::base::OwnOpen file =
            tw::base::OpenOwnFile(folder.fd.Get(), OwnFilesWorld::kName, O_RDWR | O_CREAT, 0600);
        o.problem = file.problem;
        o.error = file.error;
        if (file) {
          // What the program then does to its file.
          if (::ftruncate(file.fd.Get(), 0) != 0 || ::write(file.fd.Get(), "RIFF", 4) != 4)
            o.error = errno;
        }
        return o;
      });
      ASSERT_TRUE(opened.ran) << "the open hung or the child failed";
      EXPECT_EQ(opened.problem, planted.whenOpened);
      EXPECT_EQ(Look(victim), before) << "opening changed the victim";

      // As the temporary MP3 file is made anew for each recording.
      const Outcome remade = InChild(user.uid, [&] {
        Outcome o;
        const tw::base::OwnOpen folder = tw::base::OpenOwnFolder(world.folder().string(), false);
        if (!folder)
          return o;
        tw::base::RemoveOwnFile(folder.fd.Get(), OwnFilesWorld::kName);
        tw::base::OwnOpen file = tw::base::OpenOwnFile(folder.fd.Get(), OwnFilesWorld::kName,
                                                       O_WRONLY | O_CREAT | O_EXCL, 0600);
        o.problem = file.problem;
        o.error = file.error;
        struct stat st {};
        if (file && ::fstat(file.fd.Get(), &st) == 0) {
          o.newMode = st.st_mode & 07777;
          o.newOwner = st.st_uid;
        }
        return o;
      });
      ASSERT_TRUE(remade.ran) << "making the file anew hung or the child failed";
      if (victim != world.ours()) {
        EXPECT_EQ(Look(victim), before) << "removing or making anew changed the victim";
      }
      if (planted.goesWhenRemoved) {
        EXPECT_EQ(remade.problem, OwnProblem::None);
        EXPECT_EQ(remade.newMode, 0600u);
        EXPECT_EQ(remade.newOwner, user.uid);
      } else {
        EXPECT_EQ(remade.problem, OwnProblem::NotRegular);
      }
    }
  }
}

TEST(OwnFiles, OnlyAFolderOfTheUserClosedToOthersIsTaken) {
  SKIP_UNLESS_ROOT();
  struct Case {
    const char *name;
    bool foreignOwner;
    mode_t mode;
    OwnProblem expected;
    mode_t modeAfter;
  };
  const Case cases[] = {
      {"the user's own, closed", false, 0700, OwnProblem::None, 0700},
      {"the user's own, readable by others", false, 0755, OwnProblem::None, 0700},
      {"writable by its group", false, 0770, OwnProblem::OpenToOthers, 0770},
      {"writable by everyone, sticky", false, 01777, OwnProblem::OpenToOthers, 01777},
      {"another user's", true, 0755, OwnProblem::ForeignOwner, 0755},
  };
  for (const RunAs &user : kUsers) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", run as " + user.name);
      const OwnFilesWorld world(user.uid);
      const uid_t owner = c.foreignOwner ? kNobodyUid : user.uid;
      EXPECT_EQ(::chown(world.folder().c_str(), owner, owner), 0);
      ::chmod(world.folder().c_str(), c.mode);
      // What a planter left inside for the program to follow.
      const fs::path victim = world.outside() / "notizen.txt";
      MakeFile(victim, "Einkaufsliste\n", 0644, user.uid);
      fs::create_symlink(victim, world.ours());
      const Snapshot before = Look(victim);

      const Outcome opened = InChild(user.uid, [&] {
        Outcome o;
        tw::base::OwnOpen folder = tw::base::OpenOwnFolder(world.folder().string(), true);
        o.problem = folder.problem;
        o.error = folder.error;
        return o;
      });
      ASSERT_TRUE(opened.ran);
      EXPECT_EQ(opened.problem, c.expected);
      struct stat st {};
      ASSERT_EQ(::stat(world.folder().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
      EXPECT_EQ(st.st_uid, owner);
      EXPECT_EQ(Look(victim), before);
    }
  }
}

TEST(OwnFiles, AFolderThatIsNotThereIsMadeForTheUserAlone) {
  SKIP_UNLESS_ROOT();
  for (const RunAs &user : kUsers) {
    SCOPED_TRACE(user.name);
    const OwnFilesWorld world(user.uid);
    const fs::path fresh = world.folder() / "neu";
    const Outcome made = InChild(user.uid, [&] {
      Outcome o;
      tw::base::OwnOpen folder = tw::base::OpenOwnFolder(fresh.string(), true);
      o.problem = folder.problem;
      return o;
    });
    ASSERT_TRUE(made.ran);
    EXPECT_EQ(made.problem, OwnProblem::None);
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "made under umask 0";
    EXPECT_EQ(st.st_uid, user.uid);
  }
}

} // namespace
