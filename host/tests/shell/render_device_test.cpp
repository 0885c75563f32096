// When the web process is told up front that there is no GPU render node.
#include "shell/render_device.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace korvik::shell {
namespace {

TEST(RenderDevice, NoDeviceOnlyWhenNoRenderNodeExists) {
  struct Case {
    std::vector<std::string> dri;
    std::optional<std::string> told;
  };
  const Case cases[] = {
      {{}, "/dev/null"},                               // no /dev/dri at all (Xvfb, containers)
      {{"card0"}, "/dev/null"},                        // a display controller without a render node
      {{"by-path", "card0", "renderD"}, "/dev/null"},  // not a node name
      {{"card0", "renderD128"}, std::nullopt},         // a GPU: WebKit picks its node itself
      {{"by-path", "card1", "renderD129"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web_render_device_override(c.dri), c.told) << testing::PrintToString(c.dri);
  }
}

}  // namespace
}  // namespace korvik::shell
