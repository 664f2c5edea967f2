// The listen worker: opens and configures the port from a settings snapshot, then reads it one
// byte at a time and handles the dialog's requests until its stop signal is raised.
//
// Principles of operation
//
// The worker is one state machine around one wait. Its state is a ListenState, changed only by
// ListenLoop::Enter (ListenThread.cpp), and its loop switches on it in one place. In every state
// the worker sleeps in a single MsgWaitForMultipleObjects (platform/kernel/multiple_wait.h) over
// its stop event, its thread queue and what the state watches, so a stop or a posted request ends
// the wait at once, and an open port with nothing arriving does not wake the worker at all. Each
// pass keeps the design's order: a read (or a look), at most one request, the stop test.
//
//   State          Port    Waits on (besides stop and queue)          Ends it
//   SettingUp      -       (the design's set-up and its box)           done: Reading; absent with
//                                                                      the tick set: Away; else
//                                                                      Stopping
//   Reading        open    the device's input                         a file request: SendingFile;
//                                                                      a hang-up: Away or ReconnectOff
//   SendingFile    open    the device's input, and the device's room  the file's end: Reading;
//                          (bytes to write) or the file's data         a hang-up: Away or ReconnectOff
//   Away           closed  the arrival watch (the node's folder), and the device opens: Reading;
//                          a look once a second                        the tick off: ReconnectOff
//   Settling       closed  the arrival watch; a retry every 50 ms for  the device opens: Reading;
//                          5 s after the node appeared, then once a    the node goes: Away;
//                          second                                      the tick off: ReconnectOff
//   ReconnectOff   closed  nothing else                                the tick on: Away
//   Stopping       -       (leaves the loop)                           -
//
// A stop (the event, or the stop test after a pass) leads to Stopping from every state; a file
// being sent then ends as "ended", and the port is closed. Away is entered when the device hangs
// up (with the tick set) or is absent at start (after the design's box); Settling when the node is
// there but cannot be opened or set up (held, not permitted yet, EIO, EHOSTDOWN, ...): those are
// tried again quietly, with one line on standard error per kind of failure and no box, until the
// device opens or the user changes the port or a setting (a new worker).
//
// Requests, by state:
//   WM_PORT_SEND_REQUEST       Reading: written now (blocking, as the design writes). SendingFile:
//                              waits in the queue until the file has ended. Closed states: dropped.
//   WM_PORT_FILE_REQUEST       Reading: the slot's file is taken, SendingFile. SendingFile: waits.
//                              Closed states: the file fails ("no port open").
//   WM_PORT_LINE_REQUEST       every state: the tick is kept for a port opened later; applied now
//                              when the port is open.
//   WM_PORT_BREAK_REQUEST      open states: the break, ended early by a stop. Closed: nothing.
//   WM_PORT_RECONNECT_REQUEST  every state: the tick is kept; closed states go to Away (on) or
//                              ReconnectOff (off).
//
// Reports: every state entered, and a new reason for Settling, is published on the start's
// PortReportBoard and followed by WM_PORT_STATE to the dialog (serial/PortReport.h), from Enter
// alone: Reading and SendingFile name the line settings, Away, Settling and ReconnectOff what
// happened, and Stopping only after a failed set-up (published before its box). SettingUp and a
// stop ordered by the dialog are not reported: the dialog knows of them.
#pragma once

#include "serial/ListenWorkerStart.h"
#include "serial/PortReport.h"

// The worker's thread procedure; `argument` is a ListenWorkerStart made with new, which the
// worker deletes. Always returns 0.
unsigned ListenThreadProc(void* argument);
