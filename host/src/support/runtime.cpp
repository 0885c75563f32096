#include "support/runtime.hpp"

#include <pthread.h>

namespace korvik {

Runtime::Runtime(unsigned threads) : work_(boost::asio::make_work_guard(io_)) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) {
    workers_.emplace_back([this, i] {
      std::string name = "korvik-rt-" + std::to_string(i);
      pthread_setname_np(pthread_self(), name.c_str());
      io_.run();
    });
  }
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  work_.reset();
  io_.stop();
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
  workers_.clear();
}

}  // namespace korvik
