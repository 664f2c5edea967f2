// Writes one byte to the line every 2 ms while it lives: a worker's one-byte reads then return at
// once, so its passes (a stop test and one send request each) come every few milliseconds instead
// of once per 100 ms read time-out.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/pty_pair.h"

namespace tarvelo_test {

class LineFeeder {
public:
    explicit LineFeeder(PtyPair& pty)
        : m_thread([this, &pty] {
              while (!m_stop.load()) {
                  pty.WriteToMaster(".", std::chrono::milliseconds(100));
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    ~LineFeeder()
    {
        m_stop.store(true);
        m_thread.join();
    }
    LineFeeder(const LineFeeder&) = delete;
    LineFeeder& operator=(const LineFeeder&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace tarvelo_test
