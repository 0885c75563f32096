#include "support/json_text.hpp"

#include <gtest/gtest.h>

namespace korvik {
namespace {

TEST(JsonText, InvalidUtf8BecomesReplacementCharactersInsteadOfThrowing) {
  const std::pair<std::string, std::string> cases[] = {
      {"hola", R"("hola")"},
      {"ñandú", R"("ñandú")"},
      {"a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},                         // a stray byte
      {"x\xC3", "\"x\xEF\xBF\xBD\""},  // a sequence cut short by the end
      {"\"\n", R"("\"\n")"},
  };
  // The library's plain dump throws on such text; an answer serialised with it would end the process.
  EXPECT_THROW((void)Json("a\xff").dump(), nlohmann::json::type_error);
  for (const auto& [text, expected] : cases) EXPECT_EQ(json_text(Json(text)), expected) << text;
  // Nested values and keys too: a whole command answer.
  EXPECT_EQ(json_text(Json{{"token", "x\xfe"}, {"list", {"\xff"}}}),
            "{\"token\":\"x\xEF\xBF\xBD\",\"list\":[\"\xEF\xBF\xBD\"]}");
}

}  // namespace
}  // namespace korvik
