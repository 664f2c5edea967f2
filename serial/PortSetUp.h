// Opening and setting up the worker's port from its snapshot, and the failures of that in a box
// and on standard error.
#pragma once

#include <string>

#include "framework/strings/cstring.h"

class CSerialCom;
struct ListenWorkerStart;

// How far set-up came: Done, or the step that failed.
enum class SetUpStep { Done, Open, Configure, Timeouts };

// The step that failed, with the open's error number (0 for the other steps).
struct SetUpFailure {
    SetUpStep step = SetUpStep::Done;
    int error = 0;
};

// Opens the snapshot's port, configures it, sets its time-outs and raises the ticked modem lines.
// Shows nothing. On an Open or Configure failure nothing is open; on a Timeouts failure the port
// may still be open (the caller closes it).
SetUpFailure SetUpPort(CSerialCom& port, const ListenWorkerStart& start);

// The failure's message box, the open failure's reason on standard error before it, and the port
// closed once the box is dismissed. For set-ups the user asked for (the worker's start).
void ReportSetUpFailure(CSerialCom& port, const CString& portName, const SetUpFailure& failure);

// The failure in words for standard error, without the program's name.
std::string DescribeSetUpFailure(const CString& portName, const SetUpFailure& failure);
