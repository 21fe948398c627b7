#pragma once

#include <functional>

class QLineEdit;

// Every change the operator makes to a text box, whatever the way in (typed keys, paste,
// drag and drop, cut, undo); texts set from code are not edits. Nothing the operator brings in
// is dropped or changed: `edited` runs after the edit, as long as the box lives.
void OnOperatorEdit(QLineEdit *box, std::function<void()> edited);
