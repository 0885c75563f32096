// The published (mode, allowlist) snapshot: readers that never wait see whole pairs, also while applies run
// on other threads (this suite also runs under ThreadSanitizer).
#include "kid_safe/kid_safe_state.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <thread>

#include "kid_safe/apply.hpp"
#include "kid_safe/page_load.hpp"
#include "testing/fake_app.hpp"

namespace korvik::kid_safe {
namespace {

TEST(KidSafeSnapshot, RecordPublishesBothHalvesAndNeverChangesOneAlreadyRead) {
  KidSafeState state;
  const auto before = state.snapshot();
  EXPECT_FALSE(before->mode.has_value());
  EXPECT_TRUE(before->allowlist.empty());

  state.record(KidSafeMode::Soft, {"https://a.example/*"});
  const auto soft = state.snapshot();
  state.record(KidSafeMode::Strict, {"https://b.example/*", "https://c.example/*"});
  const auto strict = state.snapshot();

  // Each reader keeps the pair it read, whole, whatever was recorded afterwards.
  EXPECT_FALSE(before->mode.has_value());
  EXPECT_EQ(soft->mode, KidSafeMode::Soft);
  EXPECT_EQ(soft->allowlist, (std::vector<std::string>{"https://a.example/*"}));
  EXPECT_EQ(strict->mode, KidSafeMode::Strict);
  EXPECT_EQ(strict->allowlist, (std::vector<std::string>{"https://b.example/*", "https://c.example/*"}));
  EXPECT_NE(soft, strict);
}

// Real applies on a worker thread alternate soft + {a.example} and strict + {b.example} while this thread
// decides navigations from the snapshot. A torn pair would show as a refusal reported in the wrong mode:
// a.example is refused only in strict, b.example only in soft.
TEST(KidSafeSnapshot, DecisionsWhileAppliesRunOnAnotherThreadSeeOnlyWholePairs) {
  boost::asio::io_context io;
  testing::FakeApp app{io};
  auto state = std::make_shared<KidSafeState>();
  auto work = boost::asio::make_work_guard(io);
  std::thread worker([&] { io.run(); });

  std::atomic<bool> applying{true};
  std::thread applier([&] {
    for (int i = 0; i < 400; ++i) {
      ApplyArgs args;
      args.mode = i % 2 == 0 ? KidSafeMode::Soft : KidSafeMode::Strict;
      args.allowlist = {i % 2 == 0 ? "https://a.example/*" : "https://b.example/*"};
      auto done = boost::asio::co_spawn(io, apply(app, state, std::move(args)), boost::asio::use_future);
      EXPECT_TRUE(done.get().has_value());
    }
    applying = false;
  });

  std::size_t decisions = 0;
  std::size_t decided_in_a_mode = 0;  // the applies may all finish before this thread first runs
  while (applying || decided_in_a_mode == 0) {
    for (const char* url : {"https://a.example/juego", "https://b.example/juego"}) {
      const auto snapshot = state->snapshot();
      page_load_decision(app, *snapshot, url, shell::NavigationFrame::Unknown);
      ++decisions;
      if (!snapshot->mode) continue;
      ++decided_in_a_mode;
      // The pair itself is whole: soft goes with a.example, strict with b.example.
      const bool soft = snapshot->mode == KidSafeMode::Soft;
      ASSERT_EQ(snapshot->allowlist,
                (std::vector<std::string>{soft ? "https://a.example/*" : "https://b.example/*"}));
    }
  }
  applier.join();
  // Events reach the fake app through the io thread: let what is queued run before stopping it.
  boost::asio::post(io, boost::asio::use_future).get();
  work.reset();
  io.stop();
  worker.join();

  std::size_t refusals = 0;
  for (const auto& event : app.events_named("kid_safe:event")) {
    const Json json = event.json();
    if (json["event_type"] != "url_blocked") continue;
    ++refusals;
    const std::string url = json["payload"]["url"];
    EXPECT_EQ(json["mode"], url == "https://a.example/juego" ? "strict" : "soft") << url;
  }
  EXPECT_GT(refusals, 0u);
  EXPECT_GT(decisions, 2u);
}

}  // namespace
}  // namespace korvik::kid_safe
