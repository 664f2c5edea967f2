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
// - Combo boxes then report that name as their accessible Name (their current text stays their
//   Value); an unnamed combo box reports its current text as before.
// - GUI thread only, with the QApplication created.
#pragma once

#include <memory>
#include <vector>

class ControlWnd;

void NameControlsAfterTheirLabels(const std::vector<std::unique_ptr<ControlWnd>>& controls);
