#pragma once

#include <QStringView>
#include <cstdint>

// A device whose moves a halt ends.
enum class MovedDevice : uint8_t { None, Focuser, Rotator, Stepper };

// Counts the halts and the moves of each device that left the port, whoever sent them ("S "
// stops the focuser, "q0 " the rotator, "3<channel> " the steppers; "m", "b", "o", "h" move
// the focuser, "j", "q" and "r" the rotator): a move that began before the count of halts
// changed is no longer wanted, and a step that knows its own moves learns of another's.
// Stepper moves are not counted.
class DeviceHalts
{
public:
    // Text that left the port (blank-separated commands).
    void Sent(QStringView text);
    uint64_t Count(MovedDevice device) const;
    uint64_t Moves(MovedDevice device) const;
    // The moves of `device` that `text` holds.
    static uint64_t MovesIn(MovedDevice device, QStringView text);

private:
    uint64_t m_focuser = 0;
    uint64_t m_rotator = 0;
    uint64_t m_stepper = 0;
    uint64_t m_focuserMoves = 0;
    uint64_t m_rotatorMoves = 0;
};
