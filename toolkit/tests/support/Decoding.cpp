/*
 * Picks a decoder by the name of the content encoding and returns the whole plain body. Both
 * decoders run the same kind of loop: they fill a 16 KiB chunk, append the part that was used, and
 * go on while the library reports that it can continue. A body that is cut short or followed by
 * extra bytes ends in an exception instead of a partial result.
 */
#include "Decoding.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <stdexcept>

namespace Wt::test {

namespace {

std::string gunzip(const std::string& body)
{
  z_stream stream{};
  // 15 is the largest window zlib supports; adding 16 makes it expect a gzip header and trailer
  // instead of zlib's own.
  if (inflateInit2(&stream, 15 + 16) != Z_OK)
    throw std::runtime_error("inflateInit2 failed");
  std::string out;
  char chunk[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  int result = Z_OK;
  // If the body is cut short, inflate runs out of input, makes no progress and returns
  // Z_BUF_ERROR, which ends the loop.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  inflateEnd(&stream);
  // Z_STREAM_END comes after the first gzip member, so anything behind it is still counted in
  // avail_in and is refused.
  if (result != Z_STREAM_END || stream.avail_in != 0)
    throw std::runtime_error("not a complete gzip stream");
  return out;
}

std::string unbrotli(const std::string& body)
{
  auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  std::size_t availableIn = body.size();
  const auto* nextIn = reinterpret_cast<const uint8_t*>(body.data());
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The whole body is offered at once, so a request for more input means a truncated stream and
  // ends the loop like an error.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t chunk[16384];
    std::size_t availableOut = sizeof chunk;
    uint8_t* nextOut = chunk;
    result = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut, &nextOut,
                                           nullptr);
    out.append(reinterpret_cast<char*>(chunk), sizeof chunk - availableOut);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || availableIn != 0)
    throw std::runtime_error("not a complete brotli stream");
  return out;
}

} // namespace

std::string decoded(const std::string& body, const std::string& contentEncoding)
{
  if (contentEncoding.empty())
    return body;
  if (contentEncoding == "gzip")
    return gunzip(body);
  if (contentEncoding == "br")
    return unbrotli(body);
  throw std::runtime_error("unknown Content-Encoding " + contentEncoding);
}

} // namespace Wt::test
