/*
 * Points descriptor 2 at a pipe and puts the old one back on destruction. Text drains the pipe
 * into a buffer that keeps growing, so each call returns everything captured so far, and LinesWith
 * searches that whole text again.
 */
#include "tests/support/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tarvelo_test {

StandardErrorCapture::StandardErrorCapture()
{
    // Pushes out buffered text first, so that it goes to the old target and not into the pipe.
    std::fflush(stderr);
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_saved = dup(STDERR_FILENO);
    dup2(m_pipe[1], STDERR_FILENO);
}

StandardErrorCapture::~StandardErrorCapture()
{
    std::fflush(stderr);
    if (m_saved >= 0) {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    for (int fd : m_pipe) {
        if (fd >= 0)
            close(fd);
    }
}

std::string StandardErrorCapture::Text()
{
    char buffer[4096];
    ssize_t got = 0;
    // The pipe is non-blocking, so an empty one ends the loop instead of hanging the test.
    while ((got = read(m_pipe[0], buffer, sizeof buffer)) > 0)
        m_text.append(buffer, static_cast<std::size_t>(got));
    return m_text;
}

std::vector<std::string> StandardErrorCapture::LinesWith(const std::string& part)
{
    std::vector<std::string> lines;
    const std::string text = Text();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace tarvelo_test
