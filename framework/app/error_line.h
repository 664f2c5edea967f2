// The program's lines on standard error: "<program>: <text>", one write each, flushed at once, so
// lines from different threads never interleave within a line. <program> is the application's
// name (the executable's, see win_app.h), "tarvelo" before there is an application object.
#pragma once

#include <string>

void AfxWriteErrorLine(const std::string& text);
