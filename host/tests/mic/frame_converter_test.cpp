/*
 * Tests FrameConverter, which downmixes interleaved float, int16 or uint16 frames to mono and
 * averages groups of them down to 16 kHz int16, carrying unfinished groups across calls. They also
 * test write_mic_frame_json, which writes a sample block with its fixed 16000 rate. FrameDelivery
 * runs such a conversion per callback and emits a "mic:frame" event through FakeApp only when
 * samples come out, logging any failed emit.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <cmath>
#include <limits>
#include <vector>

#include "mic/frame_delivery.hpp"
#include "support/log.hpp"
#include "testing/fake_app.hpp"

namespace korvik::mic {
namespace {

// Copies the returned span into a vector so EXPECT_EQ can compare and print it.
std::vector<std::int16_t> to_vector(std::span<const std::int16_t> s) { return {s.begin(), s.end()}; }

TEST(FrameConverter, DecodesEachFormatAt16kMono) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Floats clamp to [-1, 1], scale by 32767 and truncate toward zero: 0.5 gives 16383.5, which
  // becomes 16383; infinities clamp and NaN gives 0.
  const std::vector<std::pair<float, std::int16_t>> floats = {
      {1.0f, 32767}, {-1.0f, -32767}, {2.0f, 32767},  {-5.0f, -32767},   {0.5f, 16383},
      {0.0f, 0},     {inf, 32767},    {-inf, -32767}, {std::nanf(""), 0}};
  for (auto [in, out] : floats) {
    FrameConverter c(1, 16000);
    std::vector<float> buffer{in};
    EXPECT_EQ(to_vector(c.convert(std::span<const float>(buffer))), std::vector<std::int16_t>{out}) << in;
  }
  // These values match dividing by 32768 and then scaling by 32767: 32767 becomes 32766.0000…,
  // which truncates to 32766, and -32768 gives exactly -32767.
  const std::vector<std::pair<std::int16_t, std::int16_t>> signeds = {
      {32767, 32766}, {16384, 16383}, {1, 0}, {-1, 0}, {0, 0}, {-32768, -32767}, {-16384, -16383}};
  for (auto [in, out] : signeds) {
    FrameConverter c(1, 16000);
    std::vector<std::int16_t> buffer{in};
    EXPECT_EQ(to_vector(c.convert(std::span<const std::int16_t>(buffer))), std::vector<std::int16_t>{out})
        << in;
  }
  // Unsigned samples are offset by 32768 first, so 0 acts as -32768 and 65535 as 32767.
  const std::vector<std::pair<std::uint16_t, std::int16_t>> unsigneds = {
      {0, -32767}, {32768, 0}, {65535, 32766}};
  for (auto [in, out] : unsigneds) {
    FrameConverter c(1, 16000);
    std::vector<std::uint16_t> buffer{in};
    EXPECT_EQ(to_vector(c.convert(std::span<const std::uint16_t>(buffer))), std::vector<std::int16_t>{out})
        << in;
  }
}

// Feeds one frame per call and returns how many frames each output took.
std::vector<int> group_sizes(std::uint32_t rate, int outputs) {
  FrameConverter c(1, rate);
  std::vector<int> sizes;
  int frames = 0;
  std::vector<float> one{0.25f};
  // Counts the frames fed since the last non-empty output; that count is one group's size.
  while (static_cast<int>(sizes.size()) < outputs) {
    ++frames;
    if (!c.convert(std::span<const float>(one)).empty()) {
      sizes.push_back(frames);
      frames = 0;
    }
  }
  return sizes;
}

TEST(FrameConverter, ReducesEachRateByItsPattern) {
  EXPECT_EQ(group_sizes(48000, 6), (std::vector<int>{3, 3, 3, 3, 3, 3}));
  // Groups of 3 with an occasional 2 keep the average group size near 44100/16000 ≈ 2.756; here 9
  // outputs take 25 frames.
  EXPECT_EQ(group_sizes(44100, 9), (std::vector<int>{3, 3, 3, 3, 2, 3, 3, 3, 2}));
  EXPECT_EQ(group_sizes(16000, 4), (std::vector<int>{1, 1, 1, 1}));
  // At or below 16 kHz each frame is one output; nothing is upsampled, so 8000 Hz gives 8000
  // samples a second.
  EXPECT_EQ(group_sizes(8000, 4), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(group_sizes(0, 3), (std::vector<int>{1, 1, 1}));  // 0 Hz counts as 16000
}

TEST(FrameConverter, OneSecondGivesSixteenThousandSamplesOrTheDeviceCountBelowIt) {
  struct Case {
    std::uint32_t rate;
    std::size_t expected_min, expected_max;
  };
  for (auto c : {Case{48000, 16000, 16000}, Case{44100, 15999, 16000}, Case{16000, 16000, 16000},
                 Case{8000, 8000, 8000}}) {
    FrameConverter conv(1, c.rate);
    // rate/100 frames is 10 ms, so 100 calls feed one second; at 44100 Hz that is 441 frames per
    // call.
    std::vector<float> buffer(c.rate / 100, 0.1f);  // 10 ms buffers
    std::size_t total = 0;
    for (int i = 0; i < 100; ++i) total += conv.convert(std::span<const float>(buffer)).size();
    EXPECT_GE(total, c.expected_min) << c.rate;
    EXPECT_LE(total, c.expected_max) << c.rate;
  }
}

TEST(FrameConverter, OutputIsThePlainMeanOfItsGroup) {
  FrameConverter c(1, 48000);
  std::vector<float> in{0.5f, 0.25f, 0.75f, 1.0f, 1.0f, -1.0f, 0.0f, 0.0f, 3.0f};
  // 0.5 → 16383; 1/3 → 10922; 1.0 → 32767 (a group's mean is clamped, not its samples)
  EXPECT_EQ(to_vector(c.convert(std::span<const float>(in))),
            (std::vector<std::int16_t>{16383, 10922, 32767}));
}

TEST(FrameConverter, DownmixesChannelsAndAveragesARaggedLastGroupOverItsOwnSize) {
  FrameConverter stereo(2, 16000);
  std::vector<float> opposite{0.5f, -0.5f, 0.5f, -0.5f};
  EXPECT_EQ(to_vector(stereo.convert(std::span<const float>(opposite))), (std::vector<std::int16_t>{0, 0}));
  // Three floats make one full stereo frame and one holding only 0.25. That lone value averages to
  // 0.25, which gives 8191, not half that.
  std::vector<float> ragged{0.5f, 0.5f, 0.25f};
  EXPECT_EQ(to_vector(stereo.convert(std::span<const float>(ragged))),
            (std::vector<std::int16_t>{16383, 8191}));

  FrameConverter quad_i16(4, 16000);
  // The first frame's channels cancel to 0; the second averages to 32767, which maps to 32766 like
  // any full-scale int16.
  std::vector<std::int16_t> frames{16384, 16384, -16384, -16384, 32767, 32767, 32767, 32767};
  EXPECT_EQ(to_vector(quad_i16.convert(std::span<const std::int16_t>(frames))),
            (std::vector<std::int16_t>{0, 32766}));

  FrameConverter no_channels(0, 16000);  // 0 channels counts as 1
  std::vector<float> mono{0.5f, 0.25f};
  EXPECT_EQ(to_vector(no_channels.convert(std::span<const float>(mono))),
            (std::vector<std::int16_t>{16383, 8191}));
}

TEST(FrameConverter, CarriesTheRunningMeanAcrossCalls) {
  FrameConverter c(1, 48000);
  std::vector<float> first{0.5f, 0.25f};
  // At 48 kHz two frames don't finish a group of three. The next call's 0.75 finishes it with mean
  // 0.5, which gives 16383, and 0.0 stays pending.
  EXPECT_TRUE(c.convert(std::span<const float>(first)).empty());
  std::vector<float> second{0.75f, 0.0f};
  EXPECT_EQ(to_vector(c.convert(std::span<const float>(second))), (std::vector<std::int16_t>{16383}));

  // 512 stereo frames at 48 kHz: 170 samples, then 171 with the two frames left over.
  FrameConverter s(2, 48000);
  // 512 frames give 170 groups with 2 frames left over; the next call has 514 frames, which give
  // 171 groups.
  std::vector<float> block(1024, 0.0f);
  EXPECT_EQ(s.convert(std::span<const float>(block)).size(), 170u);
  EXPECT_EQ(s.convert(std::span<const float>(block)).size(), 171u);
}

TEST(MicFrameJson, SerialisesSamplesThenRate) {
  // The prefilled text must be replaced, not appended to.
  std::string out = "leftover";
  std::vector<std::int16_t> three{0, -12, 345};
  write_mic_frame_json(out, three);
  EXPECT_EQ(out, R"({"samples":[0,-12,345],"sample_rate":16000})");
  // -32768 is written as is; the writer does not clamp.
  std::vector<std::int16_t> extremes{-32767, 32767, -32768};
  write_mic_frame_json(out, extremes);
  EXPECT_EQ(out, R"({"samples":[-32767,32767,-32768],"sample_rate":16000})");
  EXPECT_EQ(Json::parse(out)["samples"].size(), 3u);
}

class Delivery : public ::testing::Test {
 protected:
  boost::asio::io_context io;
  testing::FakeApp app{io};
};

TEST_F(Delivery, EmitsOneEventPerCallThatYieldsSamples) {
  FrameDelivery d(app, 1, 48000);
  std::vector<float> two{0.5f, 0.5f};
  d.on_f32(two);  // nothing due yet
  EXPECT_TRUE(app.events().empty());
  std::vector<float> seven{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  // The two pending frames plus these seven make three groups, which go out as one event.
  d.on_f32(seven);
  auto events = app.events_named("mic:frame");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, R"({"samples":[16383,16383,16383],"sample_rate":16000})");

  FrameDelivery u(app, 2, 16000);
  std::vector<std::uint16_t> silence{32768, 32768, 65535, 65535};
  u.on_u16(silence);
  EXPECT_EQ(app.events_named("mic:frame").back().payload, R"({"samples":[0,32766],"sample_rate":16000})");
}

TEST_F(Delivery, AFailedEmissionIsLoggedAndCaptureGoesOn) {
  log::Capture capture;
  FrameDelivery d(app, 1, 16000);
  // Every emit now fails with this message. Both calls still produce samples, so each logs its own
  // warning and the second call still runs.
  app.fail_emits("sin ventana");
  std::vector<std::int16_t> samples{100, 200};
  d.on_i16(samples);
  d.on_i16(samples);
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_NE(line.find(" WARN korvik_desktop_lib::mic::platform: Error emitiendo mic:frame: sin ventana"),
              std::string::npos)
        << line;
  }
}

}  // namespace
}  // namespace korvik::mic
