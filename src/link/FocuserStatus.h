#pragma once

#include "link/Asking.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <optional>

class Serial;

// The focuser's state as the driver and the windows decide on it: from the one record of what
// the controller reported (Serial::Reports) and what was sent, never from a copy of their own.
namespace FocuserStatus {

// The focuser's travel in steps, from 0.
constexpr int32_t MaxStep = 40000;

// How long one query's answer is waited for.
constexpr int AnswerWaitMs = 1000;

// A query and the code of its answer that shows the answer came.
struct Query
{
    QString text;
    const char16_t *key;
};
extern const Query Status;      // " Q ", answered with ":s", ":a", ":tc", ":mb" ...
extern const Query Temperatures; // " T ", answered with ":t1" ...

// True at once when `decided` holds; else asks with `query` as Asking::Until does until
// `decided` holds or an answer to a query written from now on (or the one on its way) has
// come, at most AnswerWaitMs. False when no answer came (the port or the controller changed
// meanwhile, or the query could not be sent).
bool Ask(Serial &link, const Query &query, const std::function<bool()> &decided, const Asking &how);

// Whether the record can decide the compensation mode without asking: a ":tc" holds.
bool CompensationHolds(const Serial &link);
// The compensation mode (0 off, 1 automatic, 2 manual): a ":tc" that holds; else the mode of
// the last " +" sent since the port opened and the controller last restarted; else off, as the
// controller starts. A controller that does not report ":tc" is decided on what was sent.
int16_t Compensation(const Serial &link);

// Whether the record can decide whether the motor is forced off without asking: a ":mb" holds.
bool MotorHolds(const Serial &link);
// The motor forced off: a ":mb" that holds; else the last "U" sent (in this epoch) not "U0";
// else not, as the controller starts.
bool MotorForcedOff(const Serial &link);

// The temperature compensation works from, degrees F, as the record holds it: ":tca" scaled
// by the slope and offset the controller reported (":sl1", ":of1"), else the ambient ":t1".
// Nothing when none of them holds.
std::optional<double> Temperature(const Serial &link);

} // namespace FocuserStatus
