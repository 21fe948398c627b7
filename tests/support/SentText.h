#pragma once

#include "link/Serial.h"
#include "support/ControllerSimulator.h"

#include <gtest/gtest.h>

// Everything the simulator received since the last call, once a marker sent through `link`
// has arrived behind it; the record is cleared for the next call.
inline QString SentText(Serial &link, ControllerSimulator &sim)
{
    link.Transmit(QStringLiteral("MARK "));
    EXPECT_TRUE(sim.waitForReceived(QStringLiteral("MARK "), 2000));
    QString text = sim.received();
    text.chop(5);
    sim.clearReceived();
    return text;
}

// `wire` with each run of fences written together shown as one "V ": which fence and how many
// the record wants depends on what earlier answers it lost.
inline QString OneFence(QString wire)
{
    wire.replace(QStringLiteral(" 3 "), QStringLiteral("V "));
    while (wire.contains(QStringLiteral("V V ")))
        wire.replace(QStringLiteral("V V "), QStringLiteral("V "));
    return wire;
}
