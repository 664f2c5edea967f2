// Opening and setting up the worker's port from its snapshot, and the failures of that in a box
// and on standard error.
#pragma once

#include <string>

#include "framework/strings/cstring.h"

class CSerialCom;
struct ListenWorkerStart;

// How far set-up came: Done, or the step that failed.
enum class SetUpStep { Done, Open, Configure, Timeouts };

// Opens the snapshot's port, configures it, sets its time-outs and raises the ticked modem lines.
// Shows nothing. On an Open or Configure failure nothing is open; on a Timeouts failure the port
// may still be open (ReportSetUpFailure closes it).
SetUpStep SetUpPort(CSerialCom& port, const ListenWorkerStart& start);

// The failure's message box, the open failure's reason on standard error before it, and the port
// closed once the box is dismissed.
void ReportSetUpFailure(CSerialCom& port, const CString& portName, SetUpStep step);

// One line on standard error, after the program's name: "tarvelo: <text>".
void WriteErrorLine(const std::string& text);
