#include "access/ScreenReaderDriverOrca.h"

#include "access/ProcessLookup.h"
#include "base/BrokenPipe.h"

#include <libspeechd.h>

#include <QByteArray>

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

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

void SetSocketTimeouts(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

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

// Connects to the speech-dispatcher given by SPEECHD_ADDRESS (else the
// user's default one), without starting one.  Runs on a helper thread.
SPDConnection *OpenSpeechConnection(std::chrono::milliseconds replyTimeout) {
  char *error = nullptr;
  SpdConnectionPtr connection(
      spd_open2(kClientName, "main", nullptr, SPD_MODE_SINGLE, nullptr, 0, &error));
  std::free(error);
  if (!connection)
    return nullptr;
  SetSocketTimeouts(connection->socket, replyTimeout);
  // spd_open2 does not report a failed greeting; the language answer does.
  if (spd_set_language(connection.get(), kSpeechLanguage) != 0)
    return nullptr;
  return connection.release();
}

// One connection attempt on its own thread.  The driver may stop waiting for
// it (a hanging server) or be destroyed before it ends; then the thread
// closes what it got.
struct PendingConnect {
  std::mutex Mutex;
  std::condition_variable Finished;
  bool Done = false;
  bool Abandoned = false;
  SPDConnection *Result = nullptr;
};

std::shared_ptr<PendingConnect> StartConnect(std::chrono::milliseconds replyTimeout) {
  auto pending = std::make_shared<PendingConnect>();
  std::thread([pending, replyTimeout] {
    SpdConnectionPtr connection(OpenSpeechConnection(replyTimeout));
    std::lock_guard lock(pending->Mutex);
    if (pending->Abandoned)
      return; // closed by connection's destructor
    pending->Result = connection.release();
    pending->Done = true;
    pending->Finished.notify_all();
  }).detach();
  return pending;
}

} // namespace

// The speech-dispatcher connection of one driver and the rules for making it.
class TScreenReaderDriverOrca::TSpeechLink {
public:
  // libspeechd writes to its socket with plain write(): a server that went
  // away must make the write fail with EPIPE, not end the program.
  explicit TSpeechLink(const TOrcaDriverOptions &options) : options_(options) {
    base::IgnoreBrokenPipeSignal();
  }

  ~TSpeechLink() { AbandonPending(); }

  // Runs `command` over the connection, making one if needed.  A command
  // that fails over an older connection is tried once more over a new one.
  bool Run(const std::function<bool(SPDConnection *)> &command) {
    bool fresh = false;
    SPDConnection *connection = Acquire(fresh);
    if (!connection)
      return false;
    if (command(connection))
      return true;
    connection_.reset();
    if (fresh)
      return false;
    connection = Acquire(fresh);
    if (!connection)
      return false;
    if (command(connection))
      return true;
    connection_.reset();
    return false;
  }

  // Closes the connection; the next command may connect at once.
  void Close() {
    connection_.reset();
    nextAttempt_ = Clock::time_point{};
  }

private:
  SPDConnection *Acquire(bool &fresh) {
    fresh = false;
    if (connection_)
      return connection_.get();
    if (!pending_) {
      if (Clock::now() < nextAttempt_)
        return nullptr;
      if (!ServerMayListen()) {
        nextAttempt_ = Clock::now() + options_.RetryDelay;
        return nullptr;
      }
      try {
        pending_ = StartConnect(options_.ReplyTimeout);
      } catch (...) { // no thread to be had
        nextAttempt_ = Clock::now() + options_.RetryDelay;
        return nullptr;
      }
      pendingWait_ = options_.ConnectWait;
    }
    std::optional<SPDConnection *> result;
    {
      std::unique_lock lock(pending_->Mutex);
      if (pending_->Finished.wait_for(lock, pendingWait_, [&] { return pending_->Done; }))
        result = pending_->Result;
    }
    // An attempt that hangs is waited for once; later calls only look.
    pendingWait_ = std::chrono::milliseconds::zero();
    if (!result)
      return nullptr;
    pending_.reset();
    if (!*result) {
      nextAttempt_ = Clock::now() + options_.RetryDelay;
      return nullptr;
    }
    connection_.reset(*result);
    fresh = true;
    return connection_.get();
  }

  void AbandonPending() {
    if (!pending_)
      return;
    SpdConnectionPtr finished;
    {
      std::lock_guard lock(pending_->Mutex);
      if (pending_->Done)
        finished.reset(pending_->Result);
      else
        pending_->Abandoned = true;
    }
    pending_.reset();
  }

  const TOrcaDriverOptions &options_;
  SpdConnectionPtr connection_;
  std::shared_ptr<PendingConnect> pending_;
  std::chrono::milliseconds pendingWait_{0};
  Clock::time_point nextAttempt_{};
};

TScreenReaderDriverOrca::TScreenReaderDriverOrca(QString AScreenReaderName, bool ASpeech,
                                                 bool ABraille, TOrcaDriverOptions AOptions)
    : TScreenReaderDriver(std::move(AScreenReaderName), ASpeech, ABraille),
      FOptions(std::move(AOptions)), FSpeech(std::make_unique<TSpeechLink>(FOptions)) {}

TScreenReaderDriverOrca::~TScreenReaderDriverOrca() = default;

bool TScreenReaderDriverOrca::Speak(const QString &S, bool) {
  if (S.isEmpty())
    return false;
  const QByteArray text = S.toUtf8();
  return FSpeech->Run([&](SPDConnection *connection) {
    // The program's older text, spoken or waiting, gives way to the newer
    // one.  The cancel reaches only this connection's texts: Orca's own
    // speech goes on, so there is nothing more for Interrupt to stop.
    if (spd_cancel(connection) != 0)
      return false;
    return spd_say(connection, SPD_MESSAGE, text.constData()) >= 0;
  });
}

bool TScreenReaderDriverOrca::Braille(const QString &) { return false; }

bool TScreenReaderDriverOrca::IsSpeaking() { return false; }

bool TScreenReaderDriverOrca::Silence() {
  return FSpeech->Run([](SPDConnection *connection) { return spd_cancel(connection) == 0; });
}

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
