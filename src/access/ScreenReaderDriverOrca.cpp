#include "access/ScreenReaderDriverOrca.h"

#include "access/ProcessLookup.h"
#include "base/BrokenPipe.h"

#include <libspeechd.h>

#include <QByteArray>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace tw::access {
namespace {

using Clock = std::chrono::steady_clock;

// The interface is German, so is the voice.
constexpr const char *kSpeechLanguage = "de";
constexpr const char *kClientName = "Tonwiege";

struct SpdCloser {
  void operator()(SPDConnection *connection) const { spd_close(connection); }
};
using SpdConnectionPtr = std::unique_ptr<SPDConnection, SpdCloser>;

// False when the speech server's unix socket is not even there (no
// speech-dispatcher runs), which spares a connection attempt and its thread.
bool ServerMayListen() {
  char *error = nullptr;
  SPDConnectionAddress *address = spd_get_default_address(&error);
  std::free(error);
  if (!address)
    return false;
  bool mayListen = true;
  if (address->method == SPD_METHOD_UNIX_SOCKET) {
    struct stat st {};
    mayListen = address->unix_socket_name && stat(address->unix_socket_name, &st) == 0 &&
                S_ISSOCK(st.st_mode);
  }
  SPDConnectionAddress__free(address);
  return mayListen;
}

// The sessions whose connections report the ends of their texts.
// speech-dispatcher's callbacks carry no pointer of ours, only the text's
// id, so each report goes to every session registered here; in the program
// there is one.  A session leaves before its owner goes, under the same
// lock, so no report reaches an owner that is gone.
class SpeechEndRegistry {
public:
  // Never destroyed: a connection's thread may still report while the
  // program ends.
  static SpeechEndRegistry &Instance() {
    static auto *registry = new SpeechEndRegistry;
    return *registry;
  }
  void Add(const void *session, TSpeechEndReport report) {
    std::lock_guard lock(mutex_);
    reports_.emplace_back(session, std::move(report));
  }
  void Remove(const void *session) {
    std::lock_guard lock(mutex_);
    std::erase_if(reports_, [session](const auto &entry) { return entry.first == session; });
  }
  void Report(std::uint64_t id, TSpeechEnd how) {
    std::lock_guard lock(mutex_);
    for (const auto &entry : reports_)
      if (entry.second)
        entry.second(id, how);
  }

private:
  std::mutex mutex_;
  std::vector<std::pair<const void *, TSpeechEndReport>> reports_;
};

// Called on libspeechd's own thread of the connection, which spd_close
// ends with pthread_cancel: not in here, where it would unwind through the
// report and its locks, but once the thread waits in libspeechd again.
void ReportSpeechEnd(size_t messageId, TSpeechEnd how) {
  int cancelState = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
  SpeechEndRegistry::Instance().Report(messageId, how);
  pthread_setcancelstate(cancelState, nullptr);
}
void OnSpeechEnd(size_t messageId, size_t, SPDNotificationType) {
  ReportSpeechEnd(messageId, TSpeechEnd::Spoken);
}
void OnSpeechCancel(size_t messageId, size_t, SPDNotificationType) {
  ReportSpeechEnd(messageId, TSpeechEnd::Cancelled);
}

// Connects to the speech-dispatcher given by SPEECHD_ADDRESS (else the
// user's default one), without starting one, in libspeechd's threaded mode,
// the one that tells when a text has ended or was stopped.  Runs on the
// session's thread.
SPDConnection *OpenSpeechConnection(std::chrono::milliseconds replyTimeout) {
  char *error = nullptr;
  SpdConnectionPtr connection(
      spd_open2(kClientName, "main", nullptr, SPD_MODE_THREADED, nullptr, 0, &error));
  std::free(error);
  if (!connection)
    return nullptr;
  // A server that stops reading must not hold a write for ever.  (Reads
  // are libspeechd's own thread's, which waits for events for as long as
  // the connection lives; a reply that does not come is bounded by the
  // session, see SpeechSession::Call.)
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(replyTimeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((replyTimeout.count() % 1000) * 1000);
  setsockopt(connection->socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // spd_open2 does not report a failed greeting; the language answer does.
  if (spd_set_language(connection.get(), kSpeechLanguage) != 0)
    return nullptr;
  connection->callback_end = OnSpeechEnd;
  connection->callback_cancel = OnSpeechCancel;
  if (spd_set_notification_on(connection.get(), SPD_END) != 0 ||
      spd_set_notification_on(connection.get(), SPD_CANCEL) != 0)
    return nullptr;
  return connection.release();
}

// One speech-dispatcher connection and the thread that makes it and runs
// the program's commands over it.  libspeechd's threaded mode waits for a
// reply without a bound, so the caller never calls it itself: it hands a
// command to the session's thread and waits at most as long as it was
// given.  A command that takes longer breaks the session: its socket is
// shut down, which ends libspeechd's wait for the reply, and the thread
// closes the connection and ends once the command has returned.  (Should
// the wait not end, only that thread and its connection are lost; the
// caller has long gone on.)  The thread keeps the session alive for as long
// as it runs; the owner may drop it at any time.
class SpeechSession {
public:
  enum class State { Connecting, Ready, Failed, Broken };

  // Starts the thread, which connects.  Throws when no thread can be had.
  static std::shared_ptr<SpeechSession> Start(std::chrono::milliseconds replyTimeout,
                                              TSpeechEndReport report) {
    auto session = std::shared_ptr<SpeechSession>(new SpeechSession(std::move(report)));
    std::thread([session, replyTimeout] { session->Serve(replyTimeout); }).detach();
    return session;
  }

  // Waits at most `wait` for the connection to be made (or to fail).
  State WaitConnected(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return state_ != State::Connecting; });
    return state_;
  }

  // Runs `command` on the session's thread; its result, or -1 when the
  // session is broken or the command did not return within `timeout`
  // (which breaks the session).
  int Call(std::function<int(SPDConnection *)> command, std::chrono::milliseconds timeout) {
    auto job = std::make_shared<Job>();
    job->Command = std::move(command);
    std::unique_lock lock(mutex_);
    if (state_ != State::Ready)
      return -1;
    job_ = job;
    changed_.notify_all();
    if (!changed_.wait_for(lock, timeout, [&] { return job->Done || state_ != State::Ready; })) {
      BreakLocked();
      return -1;
    }
    return job->Done ? job->Result : -1;
  }

  // Ends the session: no more reports, the connection is closed.
  void Abandon() {
    std::lock_guard lock(mutex_);
    BreakLocked();
  }

private:
  struct Job {
    std::function<int(SPDConnection *)> Command;
    bool Done = false;
    int Result = -1;
  };

  explicit SpeechSession(TSpeechEndReport report) : report_(std::move(report)) {}

  void BreakLocked() {
    if (state_ == State::Ready)
      SpeechEndRegistry::Instance().Remove(this);
    if (state_ == State::Ready || state_ == State::Connecting)
      state_ = State::Broken;
    // Wakes libspeechd's reply wait: its reading thread sees the end of
    // the stream and gives up.
    if (connection_)
      shutdown(connection_->socket, SHUT_RDWR);
    changed_.notify_all();
  }

  void Serve(std::chrono::milliseconds replyTimeout) {
    SpdConnectionPtr connection(OpenSpeechConnection(replyTimeout));
    std::unique_lock lock(mutex_);
    if (state_ != State::Connecting)
      return; // abandoned while connecting: connection is closed after the lock is let go
    if (!connection) {
      state_ = State::Failed;
      changed_.notify_all();
      return;
    }
    connection_ = connection.get();
    state_ = State::Ready;
    SpeechEndRegistry::Instance().Add(this, report_);
    changed_.notify_all();
    while (true) {
      changed_.wait(lock, [&] { return job_ || state_ != State::Ready; });
      if (state_ != State::Ready)
        break;
      const std::shared_ptr<Job> job = std::move(job_);
      lock.unlock();
      const int result = job->Command(connection.get());
      lock.lock();
      job->Result = result;
      job->Done = true;
      changed_.notify_all();
    }
    connection_ = nullptr;
    lock.unlock();
    // connection's destructor closes it and ends libspeechd's thread.
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Connecting;
  std::shared_ptr<Job> job_;
  SPDConnection *connection_ = nullptr; // while Ready or breaking; guarded by mutex_
  TSpeechEndReport report_;
};

} // namespace

// The speech-dispatcher connection of one driver and the rules for making it.
class TScreenReaderDriverOrca::TSpeechLink {
public:
  // libspeechd writes to its socket with plain write(): a server that went
  // away must make the write fail with EPIPE, not end the program.
  explicit TSpeechLink(const TOrcaDriverOptions &options) : options_(options) {
    base::IgnoreBrokenPipeSignal();
  }

  ~TSpeechLink() { Close(); }

  void SetReport(TSpeechEndReport report) { report_ = std::move(report); }

  // Runs `command` over the connection, making one if needed; its result,
  // or -1.  A command that fails over an older connection is tried once
  // more over a new one.
  int Run(const std::function<int(SPDConnection *)> &command) {
    bool fresh = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
      SpeechSession *session = Acquire(fresh);
      if (!session)
        return -1;
      const int result = session->Call(command, options_.ReplyTimeout);
      if (result >= 0)
        return result;
      session_->Abandon();
      session_.reset();
      if (fresh)
        return -1;
    }
    return -1;
  }

  // Closes the connection; the next command may connect at once.
  void Close() {
    if (session_)
      session_->Abandon();
    session_.reset();
    if (pending_)
      pending_->Abandon();
    pending_.reset();
    nextAttempt_ = Clock::time_point{};
  }

private:
  SpeechSession *Acquire(bool &fresh) {
    fresh = false;
    if (session_)
      return session_.get();
    if (!pending_) {
      if (Clock::now() < nextAttempt_)
        return nullptr;
      if (!ServerMayListen()) {
        nextAttempt_ = Clock::now() + options_.RetryDelay;
        return nullptr;
      }
      try {
        pending_ = SpeechSession::Start(options_.ReplyTimeout, report_);
      } catch (...) { // no thread to be had
        nextAttempt_ = Clock::now() + options_.RetryDelay;
        return nullptr;
      }
      pendingWait_ = options_.ConnectWait;
    }
    const SpeechSession::State state = pending_->WaitConnected(pendingWait_);
    // An attempt that hangs is waited for once; later calls only look.
    pendingWait_ = std::chrono::milliseconds::zero();
    if (state == SpeechSession::State::Connecting)
      return nullptr;
    if (state != SpeechSession::State::Ready) {
      pending_.reset();
      nextAttempt_ = Clock::now() + options_.RetryDelay;
      return nullptr;
    }
    session_ = std::move(pending_);
    fresh = true;
    return session_.get();
  }

  const TOrcaDriverOptions &options_;
  TSpeechEndReport report_;
  std::shared_ptr<SpeechSession> session_;
  std::shared_ptr<SpeechSession> pending_;
  std::chrono::milliseconds pendingWait_{0};
  Clock::time_point nextAttempt_{};
};

TScreenReaderDriverOrca::TScreenReaderDriverOrca(QString AScreenReaderName, bool ASpeech,
                                                 bool ABraille, TOrcaDriverOptions AOptions)
    : TScreenReaderDriver(std::move(AScreenReaderName), ASpeech, ABraille),
      FOptions(std::move(AOptions)), FSpeech(std::make_unique<TSpeechLink>(FOptions)) {}

TScreenReaderDriverOrca::~TScreenReaderDriverOrca() = default;

bool TScreenReaderDriverOrca::Speak(const QString &S, bool) {
  FLastSpeechId = 0;
  if (S.isEmpty())
    return false;
  const QByteArray text = S.toUtf8();
  const int messageId = FSpeech->Run([&](SPDConnection *connection) {
    // The program's older text, spoken or waiting, gives way to the newer
    // one.  The cancel reaches only this connection's texts: Orca's own
    // speech goes on, so there is nothing more for Interrupt to stop.
    if (spd_cancel(connection) != 0)
      return -1;
    return spd_say(connection, SPD_MESSAGE, text.constData());
  });
  if (messageId < 0)
    return false;
  FLastSpeechId = static_cast<std::uint64_t>(messageId);
  return true;
}

bool TScreenReaderDriverOrca::Braille(const QString &) { return false; }

bool TScreenReaderDriverOrca::IsSpeaking() { return false; }

bool TScreenReaderDriverOrca::Silence() {
  return FSpeech->Run([](SPDConnection *connection) { return spd_cancel(connection); }) == 0;
}

void TScreenReaderDriverOrca::SetSpeechEndReport(TSpeechEndReport report) {
  // Taken by the next connection: set it before the first text.
  FSpeech->SetReport(std::move(report));
}

std::uint64_t TScreenReaderDriverOrca::LastSpeechId() const { return FLastSpeechId; }

bool TScreenReaderDriverOrca::IsActive() {
  FOrcaPid = FindUserProcess(FOptions.ProcessName, getuid(), FOrcaPid);
  if (FOrcaPid == 0) {
    FSpeech->Close();
    return false;
  }
  return true;
}

bool TScreenReaderDriverOrca::Output(const QString &S, bool Interrupt) {
  return SpeakThenBraille(S, Interrupt);
}

} // namespace tw::access
