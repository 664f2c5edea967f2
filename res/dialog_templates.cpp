// Compiled with the GBK execution character set: the texts reach the program as GBK bytes.
#include "res/dialog_templates.h"

#include "res/resource.h"

namespace res {
namespace {

// The main dialog's controls in template order, which is also the tab order.
const ControlTemplate kMainDialogControls[] = {
    {IDC_EDIT_RECEIVE, ControlClass::Edit, "", 5, 5, 369, 155, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL},
    {IDC_CHECK_HEX_DISPLAY, ControlClass::Button, "Hex显示", 13, 177, 44, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_BUTTON_CLEAR, ControlClass::Button, "清空显示", 66, 176, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {IDC_STATIC, ControlClass::Button, "配置", 5, 162, 205, 82, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
    {IDC_COMBO_PORT, ControlClass::ComboBox, "", 51, 223, 65, 56, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_SORT},
    {IDC_STATIC, ControlClass::Static, "串口选择", 12, 225, 33, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {IDC_STATIC, ControlClass::Button, "发送", 215, 162, 159, 82, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
    {IDC_EDIT_SEND, ControlClass::Edit, "", 222, 173, 146, 25, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL},
    {IDC_CHECK_HEX_SEND, ControlClass::Button, "Hex", 222, 203, 28, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_CHECK_AUTO_SEND, ControlClass::Button, "自动", 252, 203, 29, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_EDIT_INTERVAL, ControlClass::Edit, "", 316, 201, 38, 14, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL},
    {IDC_STATIC, ControlClass::Static, "ms", 359, 204, 9, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {IDC_BUTTON_SEND, ControlClass::Button, "发送", 222, 222, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {IDC_STATIC, ControlClass::Static, "波特率", 126, 178, 25, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {IDC_COMBO_BAUD, ControlClass::ComboBox, "", 155, 175, 48, 74, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN},
    {IDC_STATIC, ControlClass::Static, "数据位", 126, 194, 25, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {IDC_COMBO_DATA_BITS, ControlClass::ComboBox, "", 155, 191, 48, 63, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN},
    {IDC_STATIC, ControlClass::Static, "停止位", 126, 211, 25, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {IDC_COMBO_STOP_BITS, ControlClass::ComboBox, "", 155, 207, 48, 50, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST},
    {IDC_STATIC, ControlClass::Static, "检验位", 126, 226, 25, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {IDC_COMBO_PARITY, ControlClass::ComboBox, "", 155, 223, 48, 110, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST},
    {IDC_CHECK_PAUSE_RECEIVE, ControlClass::Button, "暂停接收", 13, 191, 48, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDC_STATIC, ControlClass::Static, "间隔", 295, 204, 17, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
};

// The first control's text is a resource number written as digits: with SS_ICON, "129" names the
// icon IDI_APP_ICON, so a new icon id must be entered here by hand too. SS_NOPREFIX makes an
// ampersand in the version line show as itself instead of underlining the next letter. The three
// statics share the id IDC_STATIC (-1), so they can't be told apart by id; a text that must change
// at run time needs an id of its own.
const ControlTemplate kAboutBoxControls[] = {
    {IDC_STATIC, ControlClass::Static, "129", 11, 17, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON},
    {IDC_STATIC, ControlClass::Static, "Tarvelo 1.0 版", 40, 10, 119, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX},
    {IDC_STATIC, ControlClass::Static, "Copyright (C) 2026 Tarvelo", 40, 25, 119, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {IDOK, ControlClass::Button, "确定", 178, 7, 50, 16, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
};

// Positions and sizes are in dialog units, which scale with the font given here, so another face
// or point size resizes the whole layout. The receive box ends at 5 + 369 = 374 of 379, a right
// margin of 5; the group boxes end at 162 + 82 = 244 of 263, and no control of this template uses
// the 19 units below. A combo box's height includes its dropped list, so the parity box may reach
// 223 + 110 = 333, past the dialog's bottom edge.
const DialogTemplate kMainDialog{IDD_MAIN_DIALOG, 0, 0, 379, 263,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
    WS_EX_APPWINDOW, "Lunqeta", 9, "宋体", kMainDialogControls};

// Unlike the main dialog, this one has no WS_VISIBLE, so its style alone does not show it. The
// button ends at 178 + 50 = 228 of 235, which leaves a right margin of 7.
const DialogTemplate kAboutBox{IDD_ABOUTBOX, 0, 0, 235, 55,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    0, "关于 Tarvelo", 9, "宋体", kAboutBoxControls};

}  // namespace

// The result points to a constant with static lifetime: the caller neither frees it nor needs to
// copy it. A new dialog needs its template above and a case here.
const DialogTemplate* FindDialogTemplate(int id)
{
    switch (id) {
    case IDD_MAIN_DIALOG:
        return &kMainDialog;
    case IDD_ABOUTBOX:
        return &kAboutBox;
    // Ids of other resource kinds end here as well: 101 is a string id and gives null, while 102
    // is both the main dialog and the help text, because each kind is looked up separately.
    default:
        return nullptr;
    }
}

}  // namespace res
