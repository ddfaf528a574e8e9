/*
 * Serves one file from disk, opened anew for each request, and answers 404 when it is not a
 * regular file that can be opened.
 */
#include <Wt/WFileResource.h>

#include <Wt/Http/Request.h>
#include <Wt/Http/Response.h>
#include <Wt/WServer.h>

#include <filesystem>
#include <fstream>

namespace Wt {

WFileResource::WFileResource(const std::string& fileName)
    : WFileResource("application/octet-stream", fileName)
{
}

WFileResource::WFileResource(const std::string& mimeType, const std::string& fileName)
    : mimeType_(mimeType), fileName_(fileName)
{
}

WFileResource::~WFileResource()
{
  // This has to run here: the base destructor makes the same call, but only after mimeType_ and
  // fileName_ are gone.
  beingDeleted();
}

void WFileResource::handleRequest(const Http::Request&, Http::Response& response)
{
  std::string path = fileName_;
  if (!path.empty() && path.front() != '/' && WServer::instance())
    path = WServer::instance()->docRoot() + "/" + path;
  std::error_code ec;
  std::ifstream file;
  if (std::filesystem::is_regular_file(path, ec))
    file.open(path, std::ios::binary);
  if (!file.is_open()) {
    response.setStatus(404);
    response.setMimeType("text/plain; charset=utf-8");
    response.out() << "Not Found\n";
    return;
  }
  response.setMimeType(mimeType_);
  // Inserting a buffer that yields no characters would set the output stream's failbit, so an
  // empty file writes nothing.
  if (std::filesystem::file_size(path, ec) > 0)
    response.out() << file.rdbuf();
}

} // namespace Wt
