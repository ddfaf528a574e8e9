#pragma once

#include <Wt/WResource.h>

#include <string>

namespace Wt {

/// Serves one file. The file is opened for every request, so it may appear, change or vanish
/// while the server runs; a missing or unreadable file is answered with 404.
/// A relative file name resolves against the document root (`WServer::docRoot()`).
/// Thread safe for requests; the setters must not race with requests.
class WFileResource : public WResource {
public:
  /// MIME type "application/octet-stream".
  explicit WFileResource(const std::string& fileName);
  WFileResource(const std::string& mimeType, const std::string& fileName);
  ~WFileResource() override;

  void setFileName(const std::string& fileName) { fileName_ = fileName; }
  const std::string& fileName() const { return fileName_; }
  void setMimeType(const std::string& mimeType) { mimeType_ = mimeType; }
  const std::string& mimeType() const { return mimeType_; }

  void handleRequest(const Http::Request& request, Http::Response& response) override;

private:
  std::string mimeType_;
  std::string fileName_;
};

} // namespace Wt
