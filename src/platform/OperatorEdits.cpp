/*
 * Forwards textEdited, which setText does not emit, to the callback while the box lives.
 */
#include "platform/OperatorEdits.h"

#include <QLineEdit>

void OnOperatorEdit(QLineEdit *box, std::function<void()> edited)
{
    QObject::connect(box, &QLineEdit::textEdited, box, [edited = std::move(edited)] { edited(); });
}
