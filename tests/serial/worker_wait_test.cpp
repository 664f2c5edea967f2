// The worker's one wait: a request or a stop ends it at once, an idle open port does not wake the
// worker at all, and bytes that arrive while a file goes out are taken in between its chunks.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/thread_queue.h"
#include "platform/serial/serial_api.h"
#include "serial/FileSend.h"
#include "serial/PortMessages.h"
#include "tests/support/event_pump.h"
#include "tests/support/listen_worker.h"
#include "tests/support/pty_pair.h"
#include "tests/support/stderr_capture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tarvelo_test::PtyPair;
using tarvelo_test::PumpUntil;
using Worker = tarvelo_test::ListenWorker;

// Generous, so a loaded machine does not fail it; the goal is 5 ms and the measured value is
// printed.
constexpr auto kPromptly = 50ms;

std::set<std::string> Tasks()
{
    std::set<std::string> tasks;
    if (DIR* folder = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.')
                tasks.insert(entry->d_name);
        }
        closedir(folder);
    }
    return tasks;
}

std::string TaskFile(const std::string& task, const char* file)
{
    std::ifstream in("/proc/self/task/" + task + "/" + file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Voluntary and involuntary context switches of a thread of this process so far.
long long ContextSwitches(const std::string& task)
{
    long long total = 0;
    const std::string status = TaskFile(task, "status");
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
        const std::size_t at = status.find(key);
        if (at != std::string::npos)
            total += std::stoll(status.substr(at + std::string(key).size()));
    }
    return total;
}

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

class WorkerWaitTest : public tarvelo_test::ListenWorkerTest {
protected:
    void SetUp() override
    {
        ListenWorkerTest::SetUp();
        ASSERT_TRUE(pty.ok()) << pty.error();
        platform::serial_test::MapDeviceName("com1", pty.slavePath());
    }

    PtyPair pty;
};

TEST_F(WorkerWaitTest, ARequestAndAStopTakeEffectAtOnce)
{
    Worker& worker = StartWorker();
    ASSERT_NO_FATAL_FAILURE(ExpectReading(pty, 'a'));
    std::vector<double> requests;
    for (int i = 0; i < 10; ++i) {
        // The worker waits on an idle line; the request's byte on the wire ends the measure.
        std::this_thread::sleep_for(20ms);
        const Clock::time_point posted = Clock::now();
        RequestSend(worker, "r");
        const std::vector<std::uint8_t> got = pty.ReadFromMaster(1, 5s);
        requests.push_back(Milliseconds(Clock::now() - posted));
        ASSERT_EQ(got.size(), 1u);
    }
    std::sort(requests.begin(), requests.end());
    std::this_thread::sleep_for(20ms);
    const auto stopped = Stop(worker);
    std::cout << "[ timing ] request to wire: median " << requests[requests.size() / 2] << " ms, worst "
              << requests.back() << " ms; stop " << stopped.count() << " ms\n";
    EXPECT_LT(requests[requests.size() / 2], Milliseconds(kPromptly));
    EXPECT_LT(stopped, kPromptly);
}

TEST_F(WorkerWaitTest, AnIdleOpenPortDoesNotWakeTheWorker)
{
    const std::set<std::string> before = Tasks();
    StartWorker();
    ASSERT_NO_FATAL_FAILURE(ExpectReading(pty, 'a'));
    std::string worker;
    for (const std::string& task : Tasks()) {
        if (before.count(task) == 0 && TaskFile(task, "comm").rfind("Thread (pooled)", 0) != 0)
            worker = task;
    }
    ASSERT_FALSE(worker.empty()) << "the worker's thread was not found";
    // Done with the probe's post: back in its wait.
    std::this_thread::sleep_for(100ms);
    const long long switches = ContextSwitches(worker);
    std::this_thread::sleep_for(1s);
    const long long woken = ContextSwitches(worker) - switches;
    std::cout << "[ idle ] the worker woke " << woken << " times in 1 s\n";
    EXPECT_EQ(woken, 0);
}

// A file goes out while bytes pour in: every byte received is shown in order, the file arrives
// exact, and both are counted.
TEST_F(WorkerWaitTest, BytesArrivingDuringAFileSendAreTakenInOrder)
{
    tarvelo_test::StandardErrorCapture stderrCapture;
    char path[] = "/tmp/tarvelo-file-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string file;
    for (std::size_t i = 0; i < 256 * 1024; ++i)
        file.push_back(static_cast<char>((i * 31 + i / 257) & 0xFF));
    ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
    close(fd);

    std::string incoming;
    for (std::size_t i = 0; i < 128 * 1024; ++i)
        incoming.push_back(static_cast<char>((i * 13 + i / 509) & 0xFF));

    Worker& worker = StartWorker(115200);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(pty, 'a'));
    const std::shared_ptr<FileSend> send = FileSend::Open(path, path);
    ASSERT_NE(send, nullptr);
    fileSlot->Put(send);
    ASSERT_TRUE(PostThreadMessageA(worker.id, WM_PORT_FILE_REQUEST, 0, 0));

    // The far end reads the file and writes its own bytes at the same time.
    std::string arrived;
    std::atomic<bool> done{false};
    std::thread farEnd([&] {
        std::size_t at = 0;
        const Clock::time_point end = Clock::now() + 30s;
        while ((arrived.size() < file.size() || at < incoming.size()) && Clock::now() < end) {
            pollfd entry{pty.masterFd(), static_cast<short>(POLLIN | (at < incoming.size() ? POLLOUT : 0)),
                         0};
            if (poll(&entry, 1, 50) <= 0)
                continue;
            if (entry.revents & POLLIN) {
                char buffer[4096];
                const ssize_t n = read(pty.masterFd(), buffer, sizeof buffer);
                if (n > 0)
                    arrived.append(buffer, static_cast<std::size_t>(n));
            }
            if ((entry.revents & POLLOUT) && at < incoming.size()) {
                const ssize_t n = write(pty.masterFd(), incoming.data() + at,
                                        std::min<std::size_t>(512, incoming.size() - at));
                if (n > 0)
                    at += static_cast<std::size_t>(n);
            }
        }
        done.store(true);
    });
    EXPECT_TRUE(
        PumpUntil([&] { return done.load() && window->received.size() == 1 + incoming.size(); }, 60s));
    farEnd.join();
    EXPECT_TRUE(
        PumpUntil([&] { return send->Finished() && window->written == static_cast<int>(file.size()); }));
    EXPECT_TRUE(arrived == file) << "the file arrived changed: " << arrived.size() << " of " << file.size()
                                 << " bytes";
    EXPECT_TRUE(window->received == "a" + incoming) << "received bytes lost or reordered";
    EXPECT_TRUE(
        PumpUntil([&] { return stderrCapture.Text().find("bytes sent, finished") != std::string::npos; }));
    // The worker goes on reading and sending after the file.
    ExpectSendArrives(worker, pty, "after");
    std::remove(path);
}

} // namespace
