/*
 * Tests the server's WebSocket side byte by byte, with a client that builds and reads frames
 * itself so that it can also send broken ones. The fixture starts a site whose host echoes each
 * message and whose configuration caps the request size at kLimit. A Client connects, performs the
 * upgrade with handshake(), and after that exchanges frames through write() and read(). Bytes that
 * arrive together with the upgrade answer stay in the client's buffer, which read() empties before
 * it turns to the socket.
 */
#include "http/WebSocketSession.h"

#include "TestServer.h"
#include "http/ApplicationHost.h"
#include "http/WebSocketHandshake.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Wt {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Sets both the configured maximum and the sizes of the oversize cases, so they stay in step. It
// must stay above 70,000, the largest message that is expected to come back.
constexpr std::size_t kLimit = 100'000;

/// Echoes every message, as text, on the socket it came from.
class EchoHost : public detail::ApplicationHost {
public:
  void handleRequest(const WServer::EntryPoint*, Http::Request&&, Completion done) override
  {
    done(Http::Response());
  }
  // An exact comparison: "/wsx" and "/ws/more" are not taken, and a query such as "?x=1" is
  // expected to have been removed from the path.
  bool isWebSocketPath(const std::string& path) const override { return path == "/ws"; }
  void handleWebSocket(const WServer::EntryPoint*,
                       std::shared_ptr<detail::WebSocketConnection> connection) override
  {
    // The handler holds the connection weakly so that it does not extend its life; a message that
    // finds it gone is not echoed.
    std::weak_ptr<detail::WebSocketConnection> weak = connection;
    connection->start(
        [weak](std::string message) {
          if (auto strong = weak.lock())
            strong->send(std::move(message));
        },
        [] {});
  }
  void post(const std::string&, const std::function<void()>&,
            const std::function<void()>& fallback) override
  {
    if (fallback)
      fallback();
  }
  void shutdown() override {}
};

struct Frame {
  int opcode = -1; // -1: the server closed the connection instead
  std::string payload;

  int closeCode() const
  {
    return payload.size() < 2 ? 0
                              : static_cast<unsigned char>(payload[0]) << 8 |
                                    static_cast<unsigned char>(payload[1]);
  }
};

/// A client frame; `masked` false breaks the protocol on purpose.
std::string clientFrame(int opcode, const std::string& payload, bool fin = true, bool masked = true)
{
  std::string frame;
  // The top bit marks the last fragment and the low four bits hold the opcode: a complete text
  // frame starts with 0x81, and a first fragment with 0x01.
  frame += static_cast<char>((fin ? 0x80 : 0) | opcode);
  const char maskBit = masked ? char(0x80) : char(0);
  const std::uint64_t size = payload.size();
  // Sizes up to 125 fit into the second byte. A size of 300 is written as 126 followed by the
  // bytes 01 2C, and 70,000 as 127 followed by eight bytes ending in 01 11 70.
  if (size < 126) {
    frame += static_cast<char>(maskBit | static_cast<char>(size));
  } else {
    const int lengthBytes = size <= 0xFFFF ? 2 : 8;
    frame += static_cast<char>(maskBit | (lengthBytes == 2 ? 126 : 127));
    // Counts down because the length goes out with its most significant byte first.
    for (int i = lengthBytes - 1; i >= 0; --i)
      frame += static_cast<char>(size >> (8 * i));
  }
  const std::string key = "\x12\x34\x56\x78";
  if (masked)
    frame += key;
  // Masking is an XOR with the four key bytes in turn, so 'h' (0x68) at position 0 becomes 0x7A.
  // The receiver undoes it with the same operation.
  for (std::size_t i = 0; i < size; ++i)
    frame += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
  return frame;
}

class Client {
public:
  explicit Client(int port) : socket_(io_)
  {
    asio::connect(socket_, tcp::resolver(io_).resolve("127.0.0.1", std::to_string(port)));
  }

  /// Sends the upgrade request and returns the server's answer head.
  std::string handshake(const std::string& version = "13", const std::string& target = "/ws")
  {
    write("GET " + target +
          " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: " +
          version + "\r\n\r\n");
    boost::system::error_code ec;
    // read_until() may fetch more than the head, so just the head is consumed and the rest waits
    // for read(). If the connection ends first, the size is 0 and the returned head is empty.
    const auto size = asio::read_until(socket_, input_, "\r\n\r\n", ec);
    std::string head(asio::buffers_begin(input_.data()),
                     asio::buffers_begin(input_.data()) + static_cast<std::ptrdiff_t>(size));
    input_.consume(size);
    return head;
  }

  void write(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }

  Frame read()
  {
    Frame frame;
    std::uint8_t head[2];
    // A connection that ends before a new frame leaves the opcode at -1, which is how a test
    // recognises the close.
    if (!readExactly(head, 2))
      return frame;
    // The mask bit is stripped from the length; a value of 126 or 127 announces a longer length in
    // the next 2 or 8 bytes.
    std::uint64_t size = head[1] & 0x7F;
    if (size >= 126) {
      std::uint8_t extended[8];
      const int lengthBytes = size == 126 ? 2 : 8;
      readExactly(extended, static_cast<std::size_t>(lengthBytes));
      size = 0;
      for (int i = 0; i < lengthBytes; ++i)
        size = size << 8 | extended[i];
    }
    frame.payload.resize(size);
    readExactly(frame.payload.data(), size);
    frame.opcode = head[0] & 0x0F;
    return frame;
  }

private:
  asio::io_context io_;
  tcp::socket socket_;
  asio::streambuf input_;

  bool readExactly(void* into, std::size_t size)
  {
    auto* bytes = static_cast<char*>(into);
    // Buffered bytes have to be used first, or the frames would be read out of order. When they
    // suffice, the socket read below has length zero and does not wait.
    const std::size_t buffered = std::min(size, input_.size());
    asio::buffer_copy(asio::buffer(bytes, buffered), input_.data());
    input_.consume(buffered);
    boost::system::error_code ec;
    asio::read(socket_, asio::buffer(bytes + buffered, size - buffered), ec);
    return !ec;
  }
};

class WebSocketProtocol : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Installed before the site creates its server, so that the echo host is the one the server
    // gets.
    detail::setApplicationHostFactory([](WServer&) -> std::unique_ptr<detail::ApplicationHost> {
      return std::make_unique<EchoHost>();
    });
    site_.create().addEntryPoint(EntryPointType::Application, nullptr, "", "");
    port_ = site_.start();
  }
  void TearDown() override { detail::setApplicationHostFactory(nullptr); }

  test::TestSite site_{"<server><application-settings location=\"*\"><max-request-size>" +
                       std::to_string(kLimit) +
                       "</max-request-size></application-settings></server>"};
  int port_ = 0;
};

TEST(WebSocketHandshake, AcceptKeyIsTheHashOfTheKeyAndTheGuid)
{
  // This is the sample key and answer from RFC 6455, and the handshake tests send the same key, so
  // both share one known result.
  EXPECT_EQ(detail::WebSocketHandshake::acceptKey("dGhlIHNhbXBsZSBub25jZQ=="),
            "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST_F(WebSocketProtocol, HandshakeIsAnsweredWithTheAcceptKeyOrRefusedForAnotherVersion)
{
  // The temporary client lasts until the end of this statement, so its connection is closed before
  // the next one opens.
  const std::string accepted = Client(port_).handshake();
  EXPECT_EQ(accepted.rfind("HTTP/1.1 101 ", 0), 0u) << accepted;
  EXPECT_NE(accepted.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
            std::string::npos);

  const std::string refused = Client(port_).handshake("8");
  EXPECT_EQ(refused.rfind("HTTP/1.1 426 ", 0), 0u) << refused;
  // A refusal for the version names the one the server does speak, so that a client can try again
  // with it.
  EXPECT_NE(refused.find("Sec-WebSocket-Version: 13\r\n"), std::string::npos);
}

TEST_F(WebSocketProtocol, HandshakeIsAcceptedOnlyOnThePushPath)
{
  // A normal path other than "/ws" gives 404. One containing ".." is refused as malformed with
  // 400, even though it would resolve to the accepted path.
  const struct {
    const char* target;
    const char* status;
  } cases[] = {
      {"/ws", "HTTP/1.1 101 "},  {"/", "HTTP/1.1 404 "},        {"/ws/more", "HTTP/1.1 404 "},
      {"/wsx", "HTTP/1.1 404 "}, {"/a/../ws", "HTTP/1.1 400 "}, {"/ws?x=1", "HTTP/1.1 101 "},
  };
  for (const auto& c : cases) {
    const std::string answer = Client(port_).handshake("13", c.target);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.target << ": " << answer;
  }
}

TEST_F(WebSocketProtocol, AnswersEachKindOfFrame)
{
  constexpr int kContinuation = 0, kText = 1, kClose = 8, kPing = 9, kPong = 10;
  const std::string medium(300, 'm');
  const std::string large(70'000, 'l');
  struct Case {
    const char* name;
    std::vector<std::string> frames;
    int opcode;
    std::string payload; // for a close frame: its status code's two bytes
    bool thenClosed;
  };
  // Splits a close code into two bytes, high byte first: 1002 is 0x03EA and becomes 03 EA.
  auto code = [](int value) {
    return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
  };
  // Only the first frame of the answer is compared, so the ping between fragments shows that its
  // pong precedes the echo of "ab". The fragmented oversize case stays within the limit in each
  // frame and passes it by one byte in the sum. In the UTF-8 case C3 must be followed by a
  // continuation byte, which 28 is not.
  const std::vector<Case> cases{
      {"text in one frame", {clientFrame(kText, "hello")}, kText, "hello", false},
      {"text in three frames",
       {clientFrame(kText, "he", false), clientFrame(kContinuation, "l", false),
        clientFrame(kContinuation, "lo")},
       kText,
       "hello",
       false},
      {"ping between two fragments gets its pong first",
       {clientFrame(kText, "a", false), clientFrame(kPing, "p"), clientFrame(kContinuation, "b")},
       kPong,
       "p",
       false},
      {"ping", {clientFrame(kPing, "abc")}, kPong, "abc", false},
      {"16-bit length", {clientFrame(kText, medium)}, kText, medium, false},
      {"64-bit length", {clientFrame(kText, large)}, kText, large, false},
      {"unmasked frame", {clientFrame(kText, "hello", true, false)}, kClose, code(1002), true},
      {"continuation without a message",
       {clientFrame(kContinuation, "x")},
       kClose,
       code(1002),
       true},
      {"fragmented ping", {clientFrame(kPing, "x", false)}, kClose, code(1002), true},
      {"oversize message",
       {clientFrame(kText, std::string(kLimit + 1, 'x'))},
       kClose,
       code(1009),
       true},
      {"oversize in fragments",
       {clientFrame(kText, std::string(kLimit, 'x'), false), clientFrame(kContinuation, "y")},
       kClose,
       code(1009),
       true},
      {"invalid UTF-8", {clientFrame(kText, "caf\xC3\x28")}, kClose, code(1007), true},
      {"close handshake", {clientFrame(kClose, code(1000) + "bye")}, kClose, code(1000), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(port_);
    // Stops the test at a failed upgrade, because the frames that follow would have no meaning on
    // such a connection.
    ASSERT_EQ(client.handshake().rfind("HTTP/1.1 101 ", 0), 0u);
    for (const auto& frame : c.frames)
      client.write(frame);
    const Frame answer = client.read();
    EXPECT_EQ(answer.opcode, c.opcode);
    // A close frame may carry a reason after its code, so just the first two bytes are compared;
    // other payloads must match in full.
    EXPECT_EQ(answer.payload.substr(0, c.opcode == kClose ? 2 : std::string::npos), c.payload);
    if (c.thenClosed) {
      // After its close frame the server must end the connection, so the next read finds no frame.
      EXPECT_EQ(client.read().opcode, -1);
    }
  }
}

} // namespace
} // namespace Wt
