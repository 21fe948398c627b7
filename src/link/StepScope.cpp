/*
 * Compares what a step captured when it began against the link's current state, to tell whether
 * the step may go on. The constructor records the controller epoch and the device's halt count,
 * and ClaimDevice records the device's command count. Own adds the step's own device commands to
 * that count, so only other senders' commands differ. Why checks the conditions in a fixed order
 * and reports the first that no longer holds; Cause turns that reason into words.
 */
#include "link/StepScope.h"

StepScope::StepScope(const Serial *link, MovedDevice device, Condition wanted)
    : m_link(link), m_device(device), m_wanted(std::move(wanted))
{
    // With no link, the epoch and halts stay 0 and Why skips every link check, so only the
    // starter's condition can stop the step.
    if (m_link) {
        m_epoch = m_link->Reports().Epoch();
        m_halts = m_link->Halts().Count(m_device);
    }
}

void StepScope::ClaimDevice()
{
    m_claimed = true;
    // Commands sent before the claim never end the step: this count is the baseline.
    if (m_link)
        m_commands = m_link->Reports().DeviceCommands(m_device);
}

Serial::SendResult StepScope::Send(Serial *link, const QString &text)
{
    return Own([&] { return link ? link->Transmit(text) : Serial::SendResult::PortClosed; });
}

Serial::SendResult StepScope::Own(const std::function<Serial::SendResult()> &transmit)
{
    const uint64_t before = m_link ? m_link->Reports().DeviceCommands(m_device) : 0;
    const Serial::SendResult result = transmit();
    if (m_link)
        m_commands += m_link->Reports().DeviceCommands(m_device) - before;
    return result;
}

StepScope::Stop StepScope::Why() const
{
    // The starter's own word first: a window that closed outranks what happened on its link.
    if (m_wanted && !m_wanted().isEmpty())
        return Stop::Withdrawn;
    if (m_link && m_link->Reports().Epoch() != m_epoch)
        return Stop::LinkChanged;
    // A step that moves no device has no halts to watch.
    if (m_link && m_device != MovedDevice::None && m_link->Halts().Count(m_device) != m_halts)
        return Stop::Halted;
    if (m_link && m_claimed && m_link->Reports().DeviceCommands(m_device) != m_commands)
        return Stop::Commanded;
    return Stop::None;
}

QString StepScope::Cause() const
{
    switch (Why()) {
    case Stop::None: break;
    // Calls the condition again, for the starter's own words.
    case Stop::Withdrawn: return m_wanted();
    case Stop::LinkChanged: return QStringLiteral("the port or the controller changed meanwhile");
    case Stop::Commanded:
        switch (m_device) {
        case MovedDevice::Focuser: return QStringLiteral("another sender commanded the focuser meanwhile");
        case MovedDevice::Rotator: return QStringLiteral("another sender commanded the rotator meanwhile");
        case MovedDevice::Stepper: return QStringLiteral("another sender commanded the steppers meanwhile");
        case MovedDevice::None: break;
        }
        break;
    case Stop::Halted:
        switch (m_device) {
        case MovedDevice::Focuser: return QStringLiteral("the focuser was halted meanwhile");
        case MovedDevice::Rotator: return QStringLiteral("the rotator was halted meanwhile");
        case MovedDevice::Stepper: return QStringLiteral("the steppers were halted meanwhile");
        case MovedDevice::None: break;
        }
        break;
    }
    // Empty while the step is still wanted.
    return QString();
}
