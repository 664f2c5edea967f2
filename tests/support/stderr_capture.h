// Standard error into a pipe while the object lives, for tests that check what the code under test
// reports there. Read it from the test's own thread only.
#pragma once

#include <string>
#include <vector>

namespace tarvelo_test {

class StandardErrorCapture {
public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // What has been written so far.
    std::string Text();
    // The lines written so far that contain `part`.
    std::vector<std::string> LinesWith(const std::string& part);

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    std::string m_text;
};

} // namespace tarvelo_test
