// A separate process for the keyring tests: runs one token operation against the Secret Service of its own
// environment and prints the answer ("OK <json>" or "ERROR <text>"). It stands in for a restarted app and for
// an app whose session bus is absent, silent or unreachable.
//   korvik_secret_probe <timeout-ms> store <token> | get | delete
#include <cstdio>
#include <cstdlib>
#include <string>

#include "secure_storage/libsecret_store.hpp"
#include "secure_storage/session_token.hpp"

using namespace korvik::secure_storage;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  auto store = make_secret_service_store({.request_timeout = std::chrono::milliseconds(std::atoi(argv[1]))});
  std::string op = argv[2];
  korvik::Result<korvik::Json> answer = korvik::fail("operación desconocida");
  if (op == "store" && argc > 3) {
    answer = store_session_token(*store, argv[3]);
  } else if (op == "get") {
    auto token = get_session_token(*store);
    if (token)
      answer = *token ? korvik::Json(**token) : korvik::Json(nullptr);
    else
      answer = korvik::fail(token.error());
  } else if (op == "delete") {
    answer = delete_session_token(*store);
  }
  if (answer)
    std::printf("OK %s\n", answer->dump().c_str());
  else
    std::printf("ERROR %s\n", answer.error().c_str());
  std::fflush(stdout);
  return answer ? 0 : 1;
}
