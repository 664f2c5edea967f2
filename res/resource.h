// Resource ids of the program: dialogs, controls, strings, icons, menu commands, timers.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN_DIALOG 102
#define IDS_HELP_TEXT 102
#define IDI_APP_ICON 129

#define IDC_STATIC (-1)
#define IDC_EDIT_RECEIVE 1000
#define IDC_CHECK_HEX_DISPLAY 1001
#define IDC_BUTTON_CLEAR 1002
#define IDC_COMBO_PORT 1003
#define IDC_CHECK_HEX_SEND 1004
#define IDC_EDIT_SEND 1005
#define IDC_CHECK_AUTO_SEND 1006
#define IDC_EDIT_INTERVAL 1007
#define IDC_BUTTON_SEND 1009
#define IDC_COMBO_BAUD 1012
#define IDC_COMBO_DATA_BITS 1013
#define IDC_COMBO_STOP_BITS 1014
#define IDC_COMBO_PARITY 1015
#define IDC_CHECK_PAUSE_RECEIVE 1016

#define IDM_ABOUTBOX 0x0010
// System-menu items below About; the low four bits of a system command's id stay zero.
#define IDM_DTR 0x0020
#define IDM_RTS 0x0030
#define IDM_SEND_BREAK 0x0040
#define IDM_LOG_TO_FILE 0x0050
#define IDM_FOLLOW_NEW_DATA 0x0060
#define IDM_AUTO_RECONNECT 0x0070
#define IDM_UTF8_TEXT 0x0080
#define IDM_SEND_FILE 0x0090
// The line end added after each text send: one of four, in this order.
#define IDM_LINE_END_NONE 0x00A0
#define IDM_LINE_END_CR 0x00B0
#define IDM_LINE_END_LF 0x00C0
#define IDM_LINE_END_CRLF 0x00D0
#define IDM_TIMESTAMPS 0x00E0
#define IDM_FIND 0x00F0
// Lets the port go (关闭串口), or opens it again (打开串口): one item whose text says which.
#define IDM_CLOSE_PORT 0x0100
#define IDT_AUTO_SEND 1
#define IDT_LOG_FLUSH 2
#define IDT_FIND 3
// How long the end of a file send stays in the state pane.
#define IDT_STATE_PANE 4

#define VS_VERSION_INFO 1
