// The port and the four line settings, kept from one run to the next in the application's
// profile (CWinApp: $XDG_CONFIG_HOME/tarvelo/tarvelo.conf), in the command line's words:
//
//   [settings]
//   port=ttyUSB0
//   baud=115200
//   data-bits=8
//   stop-bits=1        (1, 1.5 or 2)
//   parity=none        (none, odd, even, mark or space)
//
// Contract:
// - LoadKeptSettings gives the kept settings, an entry that is missing or empty at its default
//   (StartSettings). A profile that cannot be read, or that holds a value the command line would
//   refuse, is ignored as a whole: the defaults, and `problem` set to one line (no line end)
//   naming the file and why. Otherwise `problem` is left empty.
// - SaveKeptSettings writes the five entries and nothing else. A value the command line would
//   refuse (an empty port name, a baud rate that is no whole number from 1 to 2147483647, data
//   bits outside 5 to 8) is removed instead, so the next start takes its default. The baud rate
//   and data bits are written as decimal text without leading zeros. False, with `problem` set as
//   above, when the file cannot be written.
#pragma once

#include <string>

#include "ui/StartSettings.h"

class CWinApp;

StartSettings LoadKeptSettings(const CWinApp& app, std::string& problem);
bool SaveKeptSettings(CWinApp& app, const StartSettings& settings, std::string& problem);
