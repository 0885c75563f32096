#include "shell/event_queue.hpp"

#include <gtest/gtest.h>

#include "testing/fake_app.hpp"

namespace korvik::shell {
namespace {

// A payload carrying bytes that are not UTF-8 (a device name, text from the network) is still sent, with
// U+FFFD in their place, instead of throwing on whatever thread emits it.
TEST(Emit, ReplacesInvalidUtf8InsteadOfThrowing) {
  boost::asio::io_context io;
  korvik::testing::FakeApp app(io);
  ASSERT_TRUE(app.emit("mic:ended", Json{{"reason", "mic \xff\xfe ok"}}));
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(app.events()[0].payload, "{\"reason\":\"mic \uFFFD\uFFFD ok\"}");
}

TEST(EventQueue, BatchesInOrderAndWakesOncePerBatch) {
  int wakes = 0;
  EventQueue queue([&] { ++wakes; });
  queue.push("mic:frame", R"({"samples":[1,-2],"sample_rate":16000})");
  queue.push("ws:connected", "null");
  queue.push("oauth://callback", R"({"code":"a\"b","state":null})");
  EXPECT_EQ(wakes, 1);
  auto batch = queue.drain();
  EXPECT_EQ(EventQueue::batch_json(batch),
            R"([["mic:frame",{"samples":[1,-2],"sample_rate":16000}],["ws:connected",null],)"
            R"(["oauth://callback",{"code":"a\"b","state":null}]])");
  EXPECT_TRUE(queue.drain().empty());
  queue.push("x", "1");
  EXPECT_EQ(wakes, 2);
  // The batch is valid JSON whatever the event names contain.
  auto parsed = Json::parse(EventQueue::batch_json({{"raro\"\n", "\"texto\""}}));
  EXPECT_EQ(parsed[0][0], "raro\"\n");
}

}  // namespace
}  // namespace korvik::shell
