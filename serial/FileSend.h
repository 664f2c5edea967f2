// FileSend: one file being sent to the port. The dialog opens it and hands it to the listen
// worker through a FileSendSlot; the worker writes it a chunk per pass of its loop, one byte per
// write call, each byte written reported to the dialog as a send request's are. The file is read
// as it goes, never held whole.
//
// Contract:
// - WriteChunk writes while the port takes bytes without blocking and the file has bytes to
//   give, until the chunk's time (kChunkTime) is up, whatever the number of bytes; then it says
//   what the send waits for: nothing (time up), room in the port, or the file's next bytes
//   (Source(), a handle for the worker's wait). The port's writes must return at once
//   (serial_api.h: write time-outs 0 and MAXDWORD).
// - The send ends exactly once (Finish): finished (the whole file went out), stopped (RequestStop),
//   ended (the worker stopped: a settings change, another port, the program's end), or failed (a
//   read or write error, or no worker took it). Its end writes one line on standard error: the
//   file, the bytes sent (of how many, for a regular file) and how it ended, with the reason of
//   a failure. Later Finish calls do nothing; no byte is written after the end.
// - RequestStop and Finish may come from any thread; WriteChunk from one writer at a time.
// - A send opened with a dialog posts WM_PORT_FILE_END (lParam its Id()) to it at its end; the
//   end (LastEnd) can be read from then on, from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/multiple_wait.h"
#include "platform/kernel/win_types.h"

class CSerialCom;

class FileSend {
public:
    enum class Outcome { Finished, Stopped, Ended, Failed };

    // Opens `path` (the system's bytes) for reading; `shownName` names it in the end line.
    // nullptr with errno set when it cannot be opened. Never blocks (a FIFO without a writer
    // opens and waits for data pass by pass).
    // `dialog`, when given, is told of the end.
    static std::shared_ptr<FileSend> Open(const std::string& path, const std::string& shownName, HWND dialog = 0);
    ~FileSend();
    FileSend(const FileSend&) = delete;
    FileSend& operator=(const FileSend&) = delete;

    // What a chunk ended on.
    enum class Chunk { TimeUp, PortFull, FileEmpty, Ended };
    // How long one chunk writes at most: received bytes and line requests wait no longer.
    static constexpr std::chrono::milliseconds kChunkTime{10};

    // Asks the writer to end the send as stopped before its next byte.
    void RequestStop() { m_stopAsked.store(true); }
    // Writes the file's next bytes to the port, posting WM_PORT_TX_BYTE to `dialog` for each byte
    // written, until the chunk's time is up, the port takes no more, or the file has nothing yet.
    // Ended once the send has ended (the end of the file, a stop, an error): then it has been
    // finished.
    Chunk WriteChunk(CSerialCom& port, HWND dialog);
    // The file as a handle for the worker's wait (ready when it has bytes to read).
    HANDLE Source() { return &m_source; }
    // Ends the send (the first call only); `error` is the errno of a failure, `what` its step.
    void Finish(Outcome outcome, const char* what = nullptr, int error = 0);
    bool Finished() const { return m_finished.load(); }

    // The failures' steps, as Finish takes them.
    static constexpr const char kRead[] = "read";
    static constexpr const char kWrite[] = "write";
    static constexpr const char kNoPort[] = "no port open";
    static constexpr const char kDeviceGone[] = "the device went away";

    // How the send ended, once it has.
    struct End {
        Outcome outcome = Outcome::Finished;
        long long sent = 0;
        long long size = -1; // -1: the file has no fixed size
        const char* what = nullptr; // a failure's step (one of the above), or null
        int error = 0;              // a failure's errno, or 0
    };
    End LastEnd() const;
    // Bytes written so far, and the file's size (-1 when it has none).
    long long Sent() const { return m_sent.load(); }
    long long Size() const { return m_size; }
    // Tells this send apart from the others of the process (never 0).
    long long Id() const { return m_id; }

private:
    FileSend(int fd, std::string shownName, long long size, HWND dialog);

    const int m_fd;
    const std::string m_shownName;
    const long long m_size; // -1 when the file has no fixed size (a FIFO, a device)
    platform::DescriptorHandle m_source;
    std::vector<unsigned char> m_buffer;
    std::size_t m_next = 0; // first byte of m_buffer not written yet
    std::size_t m_filled = 0;
    std::atomic<bool> m_stopAsked{false};
    std::atomic<bool> m_finished{false};
    std::atomic<long long> m_sent{0};
    const HWND m_dialog;
    const long long m_id;
    mutable std::mutex m_endMutex;
    End m_end;
};

// Where the dialog leaves a file send for the worker that takes its request.
class FileSendSlot {
public:
    void Put(std::shared_ptr<FileSend> send)
    {
        std::lock_guard lock(m_mutex);
        m_send = std::move(send);
    }
    // The send left there, or null; it is no longer there afterwards.
    std::shared_ptr<FileSend> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::move(m_send);
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<FileSend> m_send;
};
