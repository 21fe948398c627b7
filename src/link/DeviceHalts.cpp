#include "link/DeviceHalts.h"

#include <QString>
#include <QStringTokenizer>

namespace {

struct Command
{
    MovedDevice device = MovedDevice::None;
    bool halt = false;
};

// What one command does to which device; nothing for the others.
Command classify(QStringView token)
{
    switch (token.front().unicode()) {
    case 'S': return {MovedDevice::Focuser, true};
    case 'm':
    case 'b':
    case 'o':
    case 'h': return {MovedDevice::Focuser, false};
    case 'q': {
        // "q" adds to the move; by nothing it stops the rotator.
        if (token.size() == 1)
            return {};
        bool ok = false;
        const bool halt = token.sliced(1).toString().toLongLong(&ok) == 0 && ok;
        return {MovedDevice::Rotator, halt};
    }
    case 'j': return token.size() > 1 ? Command{MovedDevice::Rotator, false} : Command{};
    case 'r': return {MovedDevice::Rotator, false};
    // A bare "3" asks which steppers are present.
    case '3': return token.size() > 1 ? Command{MovedDevice::Stepper, true} : Command{};
    default: return {};
    }
}

} // namespace

void DeviceHalts::Sent(QStringView text)
{
    for (const QStringView token : text.tokenize(u' ', Qt::SkipEmptyParts)) {
        const Command command = classify(token);
        switch (command.device) {
        case MovedDevice::Focuser: ++(command.halt ? m_focuser : m_focuserMoves); break;
        case MovedDevice::Rotator: ++(command.halt ? m_rotator : m_rotatorMoves); break;
        case MovedDevice::Stepper: ++m_stepper; break;
        case MovedDevice::None: break;
        }
    }
}

uint64_t DeviceHalts::Count(MovedDevice device) const
{
    switch (device) {
    case MovedDevice::Focuser: return m_focuser;
    case MovedDevice::Rotator: return m_rotator;
    case MovedDevice::Stepper: return m_stepper;
    case MovedDevice::None: break;
    }
    return 0;
}

uint64_t DeviceHalts::Moves(MovedDevice device) const
{
    switch (device) {
    case MovedDevice::Focuser: return m_focuserMoves;
    case MovedDevice::Rotator: return m_rotatorMoves;
    case MovedDevice::Stepper:
    case MovedDevice::None: break;
    }
    return 0;
}

uint64_t DeviceHalts::MovesIn(MovedDevice device, QStringView text)
{
    DeviceHalts counted;
    counted.Sent(text);
    return counted.Moves(device);
}
