#include "core/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Wt::detail {

namespace {

/// How long a line may wait in its thread's buffer before the writer takes it.
constexpr auto kWriteInterval = std::chrono::milliseconds(20);
/// Past this many bytes a thread wakes the writer instead of waiting for the interval.
constexpr std::size_t kWakeBytes = 64 * 1024;
/// Past this many bytes a thread drops its lines until the writer has caught up.
constexpr std::size_t kMaxBufferBytes = 4 * 1024 * 1024;

std::atomic<LogLevel> currentLevel{LogLevel::Warning};

const char* levelName(LogLevel level)
{
  switch (level) {
  case LogLevel::Error:
    return "error";
  case LogLevel::Warning:
    return "warning";
  case LogLevel::Info:
    return "info";
  case LogLevel::Debug:
    return "debug";
  }
  return "";
}

/// Writes all of `text` to `fd`, retrying short writes; a failing target loses the text.
void writeAll(int fd, std::string_view text)
{
  while (!text.empty()) {
    const auto written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

/// One thread's lines not yet written.
struct ThreadBuffer {
  std::mutex mutex;
  std::string lines;
  std::size_t dropped = 0;
};

/// The writer thread and what it empties. Made once and never destroyed, so that threads that
/// log while the process ends never find it gone.
class Sink {
public:
  static Sink& instance()
  {
    static Sink* sink = new Sink;
    return *sink;
  }

  void add(ThreadBuffer* buffer)
  {
    std::lock_guard lock(registryMutex_);
    buffers_.push_back(buffer);
  }

  /// Takes what is left of a thread's buffer when the thread ends.
  void remove(ThreadBuffer* buffer)
  {
    std::lock_guard lock(registryMutex_);
    std::erase(buffers_, buffer);
    std::lock_guard bufferLock(buffer->mutex);
    orphanLines_ += buffer->lines;
    orphanDropped_ += buffer->dropped;
  }

  void wake() { wake_.release(); }

  /// Writes everything queued; the writer thread and `flushLog` only.
  void writeQueued()
  {
    std::lock_guard writeLock(writeMutex_);
    std::string text;
    std::size_t dropped = 0;
    {
      std::lock_guard lock(registryMutex_);
      text.swap(orphanLines_);
      dropped = orphanDropped_;
      orphanDropped_ = 0;
      for (ThreadBuffer* buffer : buffers_) {
        std::lock_guard bufferLock(buffer->mutex);
        if (text.empty())
          text.swap(buffer->lines);
        else
          text += buffer->lines;
        buffer->lines.clear();
        dropped += buffer->dropped;
        buffer->dropped = 0;
      }
    }
    if (dropped)
      text += "[warning] the log could not keep up: " + std::to_string(dropped) +
              " lines were dropped\n";
    writeAll(fd_, text);
  }

  void open(const std::string& path)
  {
    std::lock_guard writeLock(writeMutex_);
    if (path.empty()) {
      closeFile();
      fileName_.clear();
      return;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0)
      throw std::runtime_error("cannot open log file " + path + ": " + std::strerror(errno));
    closeFile();
    fd_ = fd;
    fileName_ = path;
  }

  void reopen()
  {
    std::string path;
    {
      std::lock_guard writeLock(writeMutex_);
      path = fileName_;
    }
    if (!path.empty()) {
      writeQueued();
      open(path);
    }
  }

private:
  std::mutex registryMutex_;
  std::vector<ThreadBuffer*> buffers_;
  std::string orphanLines_;
  std::size_t orphanDropped_ = 0;

  std::mutex writeMutex_;
  int fd_ = STDERR_FILENO;
  std::string fileName_;

  std::counting_semaphore<> wake_{0};

  Sink()
  {
    std::thread([this] {
      for (;;) {
        if (wake_.try_acquire_for(kWriteInterval))
          while (wake_.try_acquire()) {
          }
        writeQueued();
      }
    }).detach();
    std::atexit([] { Sink::instance().writeQueued(); });
  }

  void closeFile()
  {
    if (fd_ != STDERR_FILENO)
      ::close(fd_);
    fd_ = STDERR_FILENO;
  }
};

/// The calling thread's buffer, registered with the sink on first use.
class LocalBuffer {
public:
  LocalBuffer() { Sink::instance().add(&buffer_); }
  ~LocalBuffer()
  {
    Sink::instance().remove(&buffer_);
    Sink::instance().wake();
  }
  ThreadBuffer& get() { return buffer_; }

private:
  ThreadBuffer buffer_;
};

/// The time at the start of a line, formatted again at most once a second per thread.
const std::string& currentTime()
{
  thread_local std::time_t cachedTime = 0;
  thread_local std::string cachedText;
  const std::time_t now = std::time(nullptr);
  if (now != cachedTime) {
    cachedTime = now;
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[40];
    cachedText.assign(text, std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts));
  }
  return cachedText;
}

} // namespace

void setLogLevel(LogLevel level)
{
  currentLevel = level;
}

bool logEnabled(LogLevel level)
{
  return level <= currentLevel.load(std::memory_order_relaxed);
}

void log(LogLevel level, std::string_view message)
{
  if (!logEnabled(level))
    return;
  thread_local LocalBuffer local;
  ThreadBuffer& buffer = local.get();
  bool wake = level <= LogLevel::Warning;
  {
    std::lock_guard lock(buffer.mutex);
    if (buffer.lines.size() + message.size() > kMaxBufferBytes) {
      ++buffer.dropped;
      return;
    }
    const std::string& time = currentTime();
    const char* name = levelName(level);
    buffer.lines.reserve(buffer.lines.size() + time.size() + message.size() + 12);
    buffer.lines.append(time).append(" [").append(name).append("] ");
    // A message never spans lines: a line break in it would let one message forge another.
    const auto first = buffer.lines.size();
    buffer.lines.append(message);
    for (auto at = buffer.lines.find_first_of("\r\n", first); at != std::string::npos;
         at = buffer.lines.find_first_of("\r\n", at + 1))
      buffer.lines[at] = ' ';
    buffer.lines.push_back('\n');
    wake = wake || buffer.lines.size() > kWakeBytes;
  }
  if (wake)
    Sink::instance().wake();
}

void setLogFile(const std::string& path)
{
  Sink::instance().writeQueued();
  Sink::instance().open(path);
}

void reopenLogFile()
{
  Sink::instance().reopen();
}

void flushLog()
{
  Sink::instance().writeQueued();
}

} // namespace Wt::detail
