/*
 * Exercises both ends of loopback connections within one process. Listening on port 0 lets the
 * system pick a free port, which clients then take from port(). A connection completes in the
 * listen backlog, so one thread can connect first and accept afterwards. Assigning Connection(-1)
 * over a client closes it, and as the other end may learn of that a little later, peer_closed is
 * polled for up to a second.
 */
#include "platform/socket.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tiravelon::platform {
namespace {

TEST(Socket, LoopbackRoundTripAndPeerClosing) {
  auto listener = Listener::bind_loopback(0);
  ASSERT_TRUE(listener);
  ASSERT_NE(listener->port(), 0);
  auto client = Connection::connect_loopback(listener->port());
  ASSERT_TRUE(client);
  auto server = listener->accept();
  ASSERT_TRUE(server);
  EXPECT_FALSE(server->peer_closed());  // nothing sent yet
  ASSERT_TRUE(client->write("head,", "body"));
  char buf[16];
  std::string got;
  // TCP keeps no message borders, so the 5 and 4 bytes written may arrive in several reads.
  while (got.size() < 9) {
    auto n = server->read(buf, sizeof buf);
    ASSERT_TRUE(n && *n > 0);
    got.append(buf, *n);
  }
  EXPECT_EQ(got, "head,body");
  *client = Connection(-1);
  for (int i = 0; i < 100 && !server->peer_closed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(server->peer_closed());
  // Writing to a closed peer is an error, never a signal that ends the process.
  Result<void> w;
  // The first writes after a close may still succeed, as the kernel only buffers the bytes and the
  // refusal comes back later.
  for (int i = 0; i < 10 && w; ++i) w = server->write(std::string(65536, 'x'));
  EXPECT_FALSE(w);
}

TEST(Socket, AClosedPeerIsSeenBehindBytesNotReadYet) {
  auto listener = Listener::bind_loopback(0);
  ASSERT_TRUE(listener);
  auto client = Connection::connect_loopback(listener->port());
  ASSERT_TRUE(client);
  auto server = listener->accept();
  ASSERT_TRUE(server);
  ASSERT_TRUE(client->write("more of the request"));
  for (int i = 0; i < 100 && server->peer_closed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(server->peer_closed()) << "bytes waiting from a live peer";
  *client = Connection(-1);
  // The 19 bytes are still unread here, so the close has to be noticed without reading up to it.
  for (int i = 0; i < 100 && !server->peer_closed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(server->peer_closed());
}

TEST(Socket, BusyPortAndTimedOutRead) {
  auto first = Listener::bind_loopback(0);
  ASSERT_TRUE(first);
  auto second = Listener::bind_loopback(first->port());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "Address already in use");

  // Nothing accepts this client or sends to it, so its read can only end by the 50 ms timeout.
  auto client = Connection::connect_loopback(first->port());
  ASSERT_TRUE(client);
  client->set_read_timeout(std::chrono::milliseconds(50));
  char c;
  auto r = client->read(&c, 1);
  EXPECT_FALSE(r);
  EXPECT_TRUE(client->timed_out());
}

TEST(Socket, StopWakesAWaitingAccept) {
  auto listener = Listener::bind_loopback(0);
  ASSERT_TRUE(listener);
  bool stopped = false;
  std::thread waiter([&] { (void)listener->accept(&stopped); });
  // Gives the thread time to block in accept. The flag is read only after the join, so it needs no
  // atomic.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  listener->stop();
  waiter.join();
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace tiravelon::platform
