#pragma once

#include <memory>

class QWidget;
class Serial;

// A holder of the shared link. Every driver object and each of the two control windows
// keeps one for as long as it lives; when the last one goes, the process ends with code 0.
class connector
{
public:
    // Throws VbError 6 when the count of holders is full.
    connector();
    ~connector();
    connector(const connector &) = delete;
    connector &operator=(const connector &) = delete;

    // The shared link, the same object for every holder.
    std::shared_ptr<Serial> Class() const;
};

// The start routine: creates the shared link and nothing else. The process then waits,
// showing nothing, until a holder ends it.
void Main();

// A window whose procedure (a recording, a run, an edit, an upload) must end by its own way
// out before the process ends. While it stands, the process's end closes it as the operator
// would, and ends only once it is no longer shown.
void EndsBeforeProcess(QWidget *window);

// The end of the last holder. Every window given to EndsBeforeProcess that is shown is
// closed; once none is shown and no posted box waits (one a window said as it closed), what
// must not outlive the process is released, the bus names are given up and the calls that
// came for them answered, and the process ends with exit code 0, without any other window's
// unload. Until then it returns and the event loop goes on: a closing window may still be
// asking, or a run on the stack still unwinding. A holder that comes meanwhile calls the end off.
void EndProcess();
