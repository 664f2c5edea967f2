// The main dialog, noting every typed change of a line-settings field as its handler restarted the
// worker: which field, and the member's text the new worker was started with.
#pragma once

#include <vector>

#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {

class EditRecordingDlg : public TestableDlg {
public:
    struct Restart {
        int id;
        CString text;
    };
    std::vector<Restart> restarts;

    // The texts restarted with after changes of the field `id`, in order.
    std::vector<CString> TextsOf(int id) const;

protected:
    void OnPortEdited();
    void OnBaudEdited();
    void OnDataBitsEdited();
    DECLARE_MESSAGE_MAP()
};

}  // namespace tarvelo_test
