#pragma once

#include <string>
#include <string_view>

namespace Wt::detail {

enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

/// The toolkit's log: lines "<time> [<level>] <message>" on standard error or in a file.
///
/// Every function here is thread safe. A line is formatted into a buffer of the calling thread
/// (guarded by a mutex of that thread only, so workers never wait for each other); one writer
/// thread empties the buffers, whole lines at a time, every few milliseconds and at once for
/// warnings and errors. Lines of one thread keep their order; lines of different threads are
/// never mixed within a line. When the writer cannot keep up (a full disk, a stopped reader of
/// standard error), a thread keeps at most a few megabytes and drops further lines, and the
/// number dropped is logged once it can be written again.
///
/// Never pass secrets (property values, cookies, bodies, bound SQL values) here.

/// Sets the level below which `log` drops messages (the configuration's log level).
void setLogLevel(LogLevel level);

/// True when lines of `level` are written: check it before building an expensive message.
bool logEnabled(LogLevel level);

/// Queues one line when `level` is enabled.
void log(LogLevel level, std::string_view message);

/// Sends the lines to the end of file `path` from now on; an empty path means standard error.
/// Throws `std::runtime_error` naming the file when it cannot be opened (the old target stays).
void setLogFile(const std::string& path);

/// Opens the log file again under its name, for log rotation (the server calls it on SIGHUP).
/// Does nothing when the log goes to standard error. Throws as `setLogFile`.
void reopenLogFile();

/// Writes every line queued so far before returning (tests, and the end of the process).
void flushLog();

} // namespace Wt::detail
