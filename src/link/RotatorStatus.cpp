#include "link/RotatorStatus.h"

#include "link/Asking.h"
#include "link/ControllerReports.h"
#include "link/ModuleState.h"
#include "link/RotatorSteps.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/Wait.h"

#include <algorithm>

namespace RotatorStatus {

namespace {

// Whether the record holds the three status values from an answer to `query` or a later one.
bool answered(const ControllerReports &reports, uint64_t query)
{
    for (const char16_t *code : {u":wr", u":rs", u":rt"}) {
        const ControllerReports::Value *value = reports.Last(QStringView(code));
        if (!value || value->answers < query)
            return false;
    }
    return true;
}

// Whether all three came since the report `mark`, in an answer that vouches for them: it may
// be credited to an earlier query, one given up on, whose reply was lost.
bool reportedSince(const Serial &link, uint64_t mark)
{
    const ControllerReports &reports = link.Reports();
    for (const char16_t *code : {u":wr", u":rs", u":rt"}) {
        if (!reports.ReportedSince(QStringView(code), mark))
            return false;
    }
    return Current(link);
}

} // namespace

bool Ask(Serial &link, int waitMs)
{
    // The answer to the query on its way or to one written now; where an earlier answer was
    // lost it takes this one's place, and the next query's answer tells. A slow controller
    // has the time an answer may take to come before it counts as lost.
    const ControllerReports &reports = link.Reports();
    const uint64_t mark = reports.LastSerial();
    const uint64_t first = Asking::NextAnswer(link, u'R');
    return Asking::Plain(link).Until(link, QStringLiteral(" R "), waitMs + int(ControllerReports::LostAfterMs),
                                     [&] { return answered(reports, first) || reportedSince(link, mark); });
}

bool Current(const Serial &link)
{
    const ControllerReports &reports = link.Reports();
    return link.Connected() && reports.Holds(u":wr") && reports.Holds(u":rt") && reports.Holds(u":rs");
}

bool Unplaced(const Serial &link)
{
    return Current(link) && !link.Reports().RotatorWrapSpan();
}

bool CurrentAnswer(const Serial &link)
{
    if (!Current(link))
        return false;
    const ControllerReports &reports = link.Reports();
    const uint64_t burst = reports.Last(u":wr")->burst;
    return reports.Last(u":rs")->burst == burst && reports.Last(u":rt")->burst == burst;
}

std::optional<Report> Reported(Serial &link, QStringView code, bool mayAsk)
{
    if (!link.Connected())
        return std::nullopt;
    const ControllerReports &reports = link.Reports();
    // The code itself must hold too: another command (" v ", " /1 ") may have made it stale.
    const auto held = [&] { return Current(link) && reports.Holds(code); };
    if (!held()) {
        if (mayAsk) {
            if (Ask(link)) // the answer's other codes may follow its key codes
                Wait::Until(AnswerWaitMs, held);
        } else { // an overdue query counts as lost: ask again
            Asking::Poll(link, QStringLiteral(" R "));
        }
    }
    const ControllerReports::Value *value = reports.Last(code);
    if (!held() || !value)
        return std::nullopt;
    return value->report;
}

std::optional<int32_t> Value(Serial &link, QStringView code, bool mayAsk)
{
    const std::optional<Report> report = Reported(link, code, mayAsk);
    if (!report || !report->numeric)
        return std::nullopt;
    const double v = report->v;
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return int32_t(v);
}

Move WithinWrap(Serial &link, int64_t steps, bool mayReverse, bool mayAsk, const std::function<void()> &beforeAgain)
{
    const ControllerReports &reports = link.Reports();
    // A report written after the last move narrows the span to where the rotator is and goes;
    // one the moves sent cannot place gives none: the next, asked after it came, shows whether
    // it stands there.
    if (mayAsk && !(Current(link) && reports.RotatorWrapSpan()) && Ask(link) && link.Connected() && Unplaced(link)) {
        if (beforeAgain)
            beforeAgain();
        Ask(link);
    }
    const std::optional<ControllerReports::WrapSpan> span = reports.RotatorWrapSpan();
    if (!span || !link.Connected())
        return {};
    const std::optional<int32_t> sent =
        RotatorStepsWithinWrapSpan(steps, span->low, span->high, Module().settings.ZELLimit, mayReverse);
    if (!sent)
        return {Move::Outcome::PastLimit};
    return {Move::Outcome::Send, *sent};
}

} // namespace RotatorStatus
