#pragma once

#include "link/Serial.h"
#include "support/ControllerBench.h"
#include "support/RecordingPrompts.h"

// The simulated controller on the shared link, opened, and every box recorded.
class ToolsBench : public ControllerBench
{
protected:
    void SetUp() override
    {
        ControllerBench::SetUp();
        sim.setSilent(true);
        sharedLink()->setPort(1);
        sharedLink()->setConnected(true);
        ASSERT_TRUE(sharedLink()->Connected());
    }

    // The controller's answers to the fences in `written`, in the order written: ":vr 2.10 "
    // to "V ", ":SP 170 " to " 3 ". Reports after them count as sent after what went before.
    static QByteArray fenceAnswers(const QString &written)
    {
        QByteArray answers;
        for (const QString &token : written.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            answers += token == QLatin1String("V") ? ":vr 2.10 " : token == QLatin1String("3") ? ":SP 170 " : "";
        return answers;
    }

    // A fence written and answered: what the controller reports next counts.
    void fence()
    {
        sharedLink()->Transmit(QStringLiteral("V "));
        report(":vr 2.10 ");
    }

    RecordingPrompts prompts;
};
