// Running the Qt event loop in tests until something has happened, and finding the message boxes
// on screen.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

class QMessageBox;

namespace tarvelo_test {

// Processes events until `done` holds or `timeout` has passed; returns `done`'s last answer.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
void PumpFor(std::chrono::milliseconds duration);

std::vector<QMessageBox*> VisibleMessageBoxes();

} // namespace tarvelo_test
