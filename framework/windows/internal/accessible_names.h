// Internal to framework/windows, not part of its interface: only the wing and its tests include it.
// Accessible names of dialog controls, as the platform gives them to screen readers and UI
// automation.
//
// Contract:
// - NameControlsAfterTheirLabels(controls): every edit box and combo box (the controls with no
//   caption of their own) is named after its label: the static text on its own row, in the same
//   group box, that ends nearest to its left; failing that, the static text or group box that
//   comes right before it in the template, looking back past controls that take no focus. A
//   control with neither stays unnamed. Controls with a caption keep it as their name. Names are
//   the GBK texts of the template shown as Unicode.
// - Each such control is tied to its label as Linux screen readers (AT-SPI) expect: the control
//   reports a labelled-by relation (QAccessible::Label) to the label, and the label a label-for
//   relation (QAccessible::Labelled) to the control. A static text label does it as the
//   control's buddy (QLabel::setBuddy); a group box that labels a control does it through the
//   interfaces this file installs.
// - Combo boxes follow the convention of Linux toolkits: their accessible Name and Value are their
//   current text (the edit field's for an editable box); their label comes through the relation.
//   Edit boxes keep their label as Name and their text as Value and text interface.
// - GUI thread only, with the QApplication created.
#pragma once

#include <memory>
#include <vector>

class ControlWnd;

void NameControlsAfterTheirLabels(const std::vector<std::unique_ptr<ControlWnd>>& controls);
