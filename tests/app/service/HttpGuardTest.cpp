// SPDX-License-Identifier: GPL-3.0-or-later
// The service's HTTP interface in this process, on a loopback port, against raw clients:
// how it reads requests, and how it holds up against clients that open too much.
#include "app/service/HttpService.h"
#include "app/service/MonitorPoller.h"
#include "app/service/RequestScreen.h"
#include "app/service/ServiceLog.h"
#include "serial/SerialErrors.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

namespace vemo::service {
namespace {

bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

TEST(RequestScreen, RefusesWhatCouldBeMisreadWhicheverWayTheBytesArrive) {
  struct Row {
    const char* bytes;
    int status;  // 0: let through
    int completed;
    bool closeAfter;
  };
  const Row rows[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 0, 1, false},
      {"\r\nGET / HTTP/1.1\nHost: a\n\n", 0, 1, false},
      {"GET / HTTP/1.1\r\nConnection: Keep-Alive, close\r\n\r\n", 0, 1, true},
      {"GET / HTTP/1.0\r\n\r\n", 0, 1, true},
      {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 0, 1, false},
      {"POST /x HTTP/1.1\r\nContent-Length: 5, 5\r\n\r\nhelloGET / HTTP/1.1\r\n\r\n", 0, 2, false},
      {"POST /x HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", 400, 0, false},
      {"POST /x HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400, 0,
       false},
      {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501, 0, false},
      {"POST /x HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", 413, 0, false},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400, 0, false},
      {"GET / HTTP/1.1\r\nX-A: 1\r\n folded\r\n\r\n", 400, 0, false},
      {"GET / HTTP/1.1\r\nX-A: a\x01z\r\n\r\n", 400, 0, false},
      {"GET / HTTP/1.1\r\nAuthorization: Bearer a\r\nauthorization: Bearer b\r\n\r\n", 400, 0,
       false},
      {"GARBAGE\r\n\r\n", 400, 0, false},
      {"GET /\r\n\r\n", 400, 0, false},
      {"GET metrics HTTP/1.1\r\n\r\n", 400, 0, false},
      {"GET / HTTP/2.0\r\n\r\n", 505, 0, false},
  };
  for (const Row& r : rows) {
    const QByteArray bytes(r.bytes);
    for (const bool byteWise : {false, true}) {
      RequestScreen screen;
      std::optional<Refusal> refusal;
      if (byteWise) {
        for (qsizetype i = 0; i < bytes.size() && !refusal; ++i)
          refusal = screen.Feed(bytes.sliced(i, 1));
      } else {
        refusal = screen.Feed(bytes);
      }
      EXPECT_EQ(refusal ? refusal->Status : 0, r.status) << r.bytes << " byte-wise " << byteWise;
      EXPECT_EQ(screen.Completed(), r.completed) << r.bytes;
      if (!refusal) {
        EXPECT_EQ(screen.CloseAfter(), r.closeAfter) << r.bytes;
      }
    }
  }
  RequestScreen huge;
  EXPECT_EQ(huge.Feed("GET / HTTP/1.1\r\nX: " + QByteArray(70'000, 'y'))->Status, 413);
}

TEST(ServiceLog, FloodsOfAlikeEventsAreHeldBackAndCounted) {
  LogLimiter limiter(60'000);
  EXPECT_EQ(limiter.Admit("token", "refused a", 0), "refused a");
  EXPECT_EQ(limiter.Admit("token", "refused b", 1'000), std::nullopt);
  EXPECT_EQ(limiter.Admit("token", "refused c", 2'000), std::nullopt);
  EXPECT_EQ(limiter.Admit("evicted", "closed d", 3'000), "closed d");
  EXPECT_EQ(limiter.Admit("token", "refused e", 61'000),
            "refused e (and 2 more like it in the 61 s before)");
}

// A service without monitors but one, never started: what is tested is the HTTP side.
class HttpGuard : public ::testing::Test {
 protected:
  void Start(const GuardedTcpServer::Limits& limits = {}) {
    MonitorConfig config;
    config.Name = "tx";
    config.Device = "/nonexistent/tty";
    poller_ = std::make_unique<MonitorPoller>(config);
    http_ = std::make_unique<HttpService>(std::vector<MonitorPoller*>{poller_.get()},
                                          QByteArray("a-token-of-twenty-chars"));
    http_->SetLimits(limits);
    QString error;
    ASSERT_TRUE(http_->Listen(QHostAddress::LocalHost, 0, error)) << error.toStdString();
  }

  // Opens a connection from `from` (any loopback address) and sends `bytes`.
  std::unique_ptr<QTcpSocket> Send(const QByteArray& bytes, const char* from = "127.0.0.1") {
    auto s = std::make_unique<QTcpSocket>();
    s->bind(QHostAddress(QString::fromLatin1(from)));
    s->connectToHost(QHostAddress::LocalHost, http_->Port());
    SpinUntil(
        [&] {
          return s->state() == QAbstractSocket::ConnectedState ||
                 s->error() != QAbstractSocket::UnknownSocketError;
        },
        2000);
    s->write(bytes);
    return s;
  }

  // What came back within the wait, and whether the service closed the connection.
  struct Reply {
    QByteArray bytes;
    bool closed = false;
  };
  Reply Await(QTcpSocket& s, int ms = 1000, bool untilClosed = true) {
    Reply r;
    SpinUntil(
        [&] {
          r.bytes += s.readAll();
          r.closed = s.state() == QAbstractSocket::UnconnectedState;
          return r.closed || (!untilClosed && r.bytes.contains("\r\n\r\n"));
        },
        ms);
    r.bytes += s.readAll();
    return r;
  }

  int MetricsStatus(const char* from = "127.0.0.1") {
    auto s = Send("GET /metrics HTTP/1.1\r\nHost: a\r\n\r\n", from);
    const Reply r = Await(*s, 2000, false);
    return r.bytes.mid(9, 3).toInt();
  }

  std::unique_ptr<MonitorPoller> poller_;
  std::unique_ptr<HttpService> http_;
};

TEST_F(HttpGuard, RequestsAreAnsweredAsHttpSaysAndMalformedOnesRefused) {
  Start();
  struct Row {
    QByteArray request;
    const char* statusLine;
    bool closed;   // the connection ends after the answer
    bool hasBody;  // something follows the head
  };
  const QByteArray h = "Host: a\r\n";
  const Row rows[] = {
      {"GET /metrics HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 200", false, true},
      {"GET /metrics HTTP/1.1\r\nConnection: close\r\n" + h + "\r\n", "HTTP/1.1 200", true, true},
      {"GET /metrics HTTP/1.0\r\n\r\n", "HTTP/1.1 200", true, true},
      {"HEAD /api/v1/monitors HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 200", false, false},
      {"HEAD /nowhere HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 404", false, false},
      {"HEAD /api/v1/monitors/tx/stream HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 200", false, false},
      {"HEAD /api/v1/stream HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 200", false, false},
      {"GET / HTTP/1.1 extra\r\n\r\n", "HTTP/1.1 400", true, true},
      {"POST /api/v1/monitors/tx/acknowledge HTTP/1.1\r\nContent-Length: 0\r\n"
       "Content-Length: 4\r\n\r\nGET /metrics HTTP/1.1\r\n\r\n",
       "HTTP/1.1 400", true, true},
      {"POST /api/v1/monitors/tx/acknowledge HTTP/1.1\r\n" + h +
           "Authorization: bearer a-token-of-twenty-chars\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 200", false, true},
  };
  for (const Row& r : rows) {
    auto s = Send(r.request);
    // A connection kept open is given time to show that it stays so.
    const Reply reply = Await(*s, r.closed ? 2000 : 300);
    EXPECT_TRUE(reply.bytes.startsWith(r.statusLine)) << r.request.data() << reply.bytes.data();
    EXPECT_EQ(reply.closed, r.closed) << r.request.data();
    const qsizetype end = reply.bytes.indexOf("\r\n\r\n");
    EXPECT_EQ(end >= 0 && end + 4 < reply.bytes.size(), r.hasBody) << r.request.data();
  }
  EXPECT_EQ(http_->StreamCount(), 0u) << "a HEAD request opened a stream";
  // The HEAD answer announces the length of the GET answer.
  auto head = Send("HEAD /api/v1/monitors HTTP/1.1\r\n" + h + "\r\n");
  auto get = Send("GET /api/v1/monitors HTTP/1.1\r\n" + h + "\r\n");
  const QByteArray headBytes = Await(*head, 300).bytes;
  const QByteArray getBytes = Await(*get, 300).bytes;
  EXPECT_EQ(headBytes, getBytes.left(getBytes.indexOf("\r\n\r\n") + 4));
}

// Slow and half-sent requests and more streams than the budget, from the scraper's own
// address and from another: every scrape is still answered at once.
TEST_F(HttpGuard, MetricsAreAnsweredWhateverOneClientOpens) {
  GuardedTcpServer::Limits limits;
  limits.MaxConnections = 12;
  limits.MaxConnectionsPerClient = 6;
  limits.MaxStreams = 4;
  limits.MaxStreamsPerClient = 3;
  limits.RequestDeadlineMs = 400;
  Start(limits);
  std::vector<std::unique_ptr<QTcpSocket>> streams;
  std::vector<std::unique_ptr<QTcpSocket>> slow;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.1"}) {
    for (int i = 0; i < 6; ++i)
      streams.push_back(Send("GET /api/v1/stream HTTP/1.1\r\nHost: a\r\n\r\n", from));
    SpinUntil([] { return false; }, 100);
    for (int i = 0; i < 20; ++i) slow.push_back(Send("GET /metrics HTTP/1.1\r\nX-Slow: ", from));
    EXPECT_EQ(MetricsStatus("127.0.0.1"), 200) << "after the load from " << from;
    EXPECT_EQ(MetricsStatus("127.0.0.4"), 200) << "after the load from " << from;
  }
  EXPECT_EQ(http_->StreamCount(), 4u);
  int refusedStreams = 0;
  for (auto& s : streams) refusedStreams += Await(*s, 50, false).bytes.startsWith("HTTP/1.1 503");
  EXPECT_EQ(refusedStreams, 3 * 6 - 4);
  // Streams that end give their place back.
  streams.clear();
  auto again = Send("GET /api/v1/stream HTTP/1.1\r\nHost: a\r\n\r\n", "127.0.0.2");
  EXPECT_TRUE(Await(*again, 2000, false).bytes.startsWith("HTTP/1.1 200"));
  // A request still not whole when its time is up is answered 408 and closed.
  auto late = Send("GET /metrics HTTP/1.1\r\nX-Slow: ");
  const Reply r = Await(*late, 3000);
  EXPECT_TRUE(r.bytes.startsWith("HTTP/1.1 408")) << r.bytes.data();
  EXPECT_TRUE(r.closed);
}

// With the process out of file handles, accepting pauses instead of spinning, and
// resumes once handles are free again.
TEST_F(HttpGuard, RunningOutOfFileHandlesPausesAcceptingInsteadOfSpinning) {
#ifdef VEMO_UBSAN
  GTEST_SKIP() << "UBSan needs file handles of its own to check types, and reports the "
                  "starved process as undefined behaviour";
#endif
  GuardedTcpServer::Limits limits;
  limits.AcceptPauseMs = 200;
  Start(limits);
  // Connections that wait in the listen queue, made before the handles run out.
  std::vector<int> clients;
  for (int i = 0; i < 8; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(http_->Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    clients.push_back(fd);
  }
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // A new descriptor takes the lowest free number, and none may reach the limit.
  int lowestFree = 0;
  while (fcntl(lowestFree, F_GETFD) != -1) ++lowestFree;
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const std::clock_t cpu = std::clock();
  QElapsedTimer wall;
  wall.start();
  // A blocking event loop: the test itself must not spin while it measures the service.
  QEventLoop idle;
  QTimer::singleShot(1000, &idle, &QEventLoop::quit);
  idle.exec();
  const double spentMs = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const int fd : clients) ::close(fd);
  EXPECT_LT(spentMs, wall.elapsed() / 2) << "the service spins while out of handles";
  EXPECT_EQ(MetricsStatus(), 200) << "accepting did not resume";
}

}  // namespace
}  // namespace vemo::service
