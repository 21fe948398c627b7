#pragma once

#include "link/DeviceHalts.h"
#include "link/Serial.h"

#include <QString>
#include <cstdint>
#include <functional>

// Whether a procedure's step may go on after a wait or a late-bound call (both serve events,
// so a click, a close or another client's call can land inside it). Made when the step
// begins, it captures the link's port and controller epoch, the halts of the device the step
// moves, and the starter's own condition (the follow still on, its window open). After each
// wait the step asks; a step no longer wanted sends nothing more and, where an earlier step
// took effect, says what took effect. A step that repeats its device's commands (a held jog,
// a run of turns) claims the device: a command of it from any other sender ends the step.
class StepScope
{
public:
    // The starter's condition: empty while it still wants the step, else why not, in words
    // ("the window closed").
    using Condition = std::function<QString()>;

    // Commanded: another sender commanded the device of a step that claimed it.
    enum class Stop { None, LinkChanged, Halted, Withdrawn, Commanded };

    explicit StepScope(const Serial *link, MovedDevice device = MovedDevice::None, Condition wanted = {});

    // The device is the step's alone from here on: any command of it (a move, a halt, a
    // relabel) that leaves the port other than through Send ends the step (Commanded).
    void ClaimDevice();
    // Sends `text` through `link`, as the step's own: the commands of the claimed device it
    // holds do not end the step (a halt among them still does, as every halt does). No link:
    // PortClosed.
    Serial::SendResult Send(Serial *link, const QString &text);
    // Runs `transmit`, a send of the step's own by whatever way its window sends: what it
    // sends of the claimed device does not end the step either.
    Serial::SendResult Own(const std::function<Serial::SendResult()> &transmit);

    // The link the step began on.
    const Serial *Link() const { return m_link; }
    Stop Why() const;
    bool Wanted() const { return Why() == Stop::None; }
    // Why the step is no longer wanted, in words; empty while it is.
    QString Cause() const;

private:
    const Serial *m_link;
    MovedDevice m_device;
    Condition m_wanted;
    uint64_t m_epoch = 0;
    uint64_t m_halts = 0;
    bool m_claimed = false;
    uint64_t m_commands = 0; // the device's commands by every sender: at the claim, plus the step's own since
};
