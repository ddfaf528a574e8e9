/*
 * Writes access log lines to standard output or a file through out_, with one mutex keeping the
 * lines of different threads apart and guarding the swap to a reopened file.
 */
#include "http/AccessLog.h"

#include <Wt/WServer.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

namespace Wt::detail {

AccessLog::AccessLog(const std::string& fileName) : fileName_(fileName), out_(&std::cout)
{
  if (fileName == "-")
    return;
  file_.open(fileName, std::ios::app);
  if (!file_)
    throw WServer::Exception("cannot open access log " + fileName + ": " + std::strerror(errno));
  out_ = &file_;
}

void AccessLog::reopen()
{
  if (fileName_ == "-")
    return;
  // Opened before the lock is taken, so writers do not wait for it and a failure leaves the old
  // file in use.
  std::ofstream file(fileName_, std::ios::app);
  if (!file)
    throw WServer::Exception("cannot open access log " + fileName_ + ": " + std::strerror(errno));
  std::lock_guard lock(mutex_);
  // Moving into file_ keeps that object's address, so out_ stays valid.
  file_ = std::move(file);
}

void AccessLog::write(const std::string& clientAddress, const std::string& method,
                      const std::string& path, unsigned version, unsigned status, std::size_t bytes)
{
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char date[40];
  std::strftime(date, sizeof date, "%d/%b/%Y:%H:%M:%S +0000", &parts);
  std::string safePath;
  // As signed char, UTF-8 bytes would be negative and turn into underscores.
  for (const unsigned char c : path)
    safePath += (c < 0x20 || c == '"' || c == 0x7f) ? '_' : static_cast<char>(c);

  std::lock_guard lock(mutex_);
  *out_ << clientAddress << " - - [" << date << "] \"" << method << ' ' << safePath << " HTTP/"
        << version / 10 << '.' << version % 10 << "\" " << status << ' ' << bytes << '\n';
  out_->flush();
}

} // namespace Wt::detail
