#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/verb.hpp>

#include <string>

// HTTP/1.1 as the benchmarks' clients speak it to a server on this machine: connections from a
// chosen address of 127.0.0.0/8 (the server counts new sessions per address) and one request
// with the headers a browser's runtime sends. Free functions; each stream belongs to one thread.

/// Connects `stream` to `server` from `from` (any free port of it). Throws Boost's
/// system_error when the connection fails.
void connectFrom(boost::beast::tcp_stream& stream, const boost::asio::ip::tcp::endpoint& server,
                 const boost::asio::ip::address& from);
void connectFrom(boost::asio::ip::tcp::socket& socket, const boost::asio::ip::tcp::endpoint& server,
                 const boost::asio::ip::address& from);

/// Sends one request over `stream` (keep-alive) and reads its answer; `buffer` keeps what was
/// read past it for the next one. A POST carries `body` as text/plain with `Origin`
/// "http://" + `host`, as the runtime's events do. Throws Boost's system_error on a broken
/// connection; any status is returned, not thrown.
boost::beast::http::response<boost::beast::http::string_body>
exchange(boost::beast::tcp_stream& stream, boost::beast::flat_buffer& buffer,
         boost::beast::http::verb verb, const std::string& target, const std::string& host,
         const std::string& body = "", const std::string& userAgent = "orvanta-bench");
