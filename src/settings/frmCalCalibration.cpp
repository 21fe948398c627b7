// The temperature-sensor calibration: marked points, the least-squares fit, the upload of
// the six coefficients and the request for those the controller holds.
#include "settings/frmCal.h"

#include "link/HandlerError.h"
#include "platform/Pause.h"
#include "platform/UserPrompts.h"
#include "platform/Vb.h"
#include "platform/VbError.h"
#include "settings/OptionRows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <functional>

namespace {

// Caption of the message boxes raised in this file.
const QString Title = QStringLiteral("VKM");

constexpr int CommandPauseMs = 2; // between the coefficient commands, serving no events

} // namespace

// Names one cell of the Results grid for refusals and error messages: the quoted result caption,
// then "of", the quoted sensor caption and "(Results)". value follows the fit's order: 0 slope, 1
// intercept, 2 r².
QString frmCal::resultBox(int sensor, int value)
{
    return FieldRange::quoted(QLatin1String(ResultCaptions[value]),
                              QStringLiteral("of %1 (Results)").arg(FieldRange::quoted(QLatin1String(SensorCaptions[sensor]))));
}

void frmCal::cmdCalMark_Click()
{
    // The reference is checked before anything is stored, so a bad entry adds no point.
    const std::optional<double> reference = vb::StrictNumber(txtRefTemp->text());
    if (!reference) {
        MsgBox(QStringLiteral("Invalid reference temperature."), vbconst::vbExclamation, Title);
        return;
    }
    try {
        // k is the next free slot. Points fill the columns of CalPoints in order, and only the
        // first CalPointCount of them are read.
        const int k = CalPointCount;
        // Once every slot is taken, VB error 9 is raised and shown by the handler below. The count
        // stays as it was.
        if (k >= MaxCalPoints)
            throw VbError(9, QStringLiteral("Subscript out of range"));
        // Sensor s takes lblTemp[5 - s]: sensor 0 reads lblTemp[5] and sensor 2 reads lblTemp[3].
        // This is the same pairing the calibration box lays out. If CDbl throws, CalPointCount is
        // not raised, and the next mark overwrites the partly written slot k.
        for (int s = 0; s < 3; ++s)
            CalPoints[s][k] = vb::CDbl(lblTemp[5 - s]->text());
        // Row 3 holds the reference temperature, which is the y of every sensor's fit.
        CalPoints[3][k] = *reference;
        CalPointCount = int16_t(k + 1);
        lblCalPoints->setText(QString::number(CalPointCount));
        // A line needs at least two points.
        if (CalPointCount > 1)
            cmdCalibrate->setEnabled(true);
    } catch (const std::exception &e) {
        ShowHandlerError(e);
    }
}

void frmCal::cmdCalibrate_Click()
{
    if (CalPointCount < 2) {
        MsgBox(QStringLiteral("Error:  A minimum of two points is required to calculate the coefficients."),
               vbconst::vbExclamation, Title);
        return;
    }
    // All three fits are made and shown first: one that fails changes no coefficient. A sensor
    // whose raw readings did not spread has no line to fit: its row says so and it gets no
    // result, so Upload sends nothing for it.
    QString shown[3][3];
    // fitted[0] holds the slopes and fitted[1] the intercepts, per sensor. They reach
    // CalCoefficients only after all three sensors have been formatted without error.
    double fitted[2][3] = {};
    std::array<bool, 3> spread{};
    for (int s = 0; s < 3; ++s) {
        const double *raw = CalPoints[s];
        // A sensor counts as spread when any later reading differs from the first. Readings 20.1,
        // 20.1, 20.1 give false, and LinearRegression would return 0 for all three values.
        spread[s] = std::any_of(raw + 1, raw + CalPointCount, [&](double x) { return x != raw[0]; });
        if (!spread[s])
            continue;
        double r2 = 0;
        LinearRegression(s, fitted[0][s], fitted[1][s], r2);
        const double values[] = {fitted[0][s], fitted[1][s], r2};
        for (int v = 0; v < 3; ++v) {
            try {
                shown[v][s] = vb::Format(values[v], QString::fromLatin1(v == 2 ? "0.000000" : "#.000000"));
            } catch (const VbError &e) { // no finite number
                // Returning here skips the second loop, so no label, CalResult entry or
                // coefficient changes.
                ShowHandlerError(VbError(e.number(), QStringLiteral("%1: %2; no coefficient was changed").arg(e.description(), resultBox(s, v))));
                return;
            }
        }
    }
    for (int s = 0; s < 3; ++s) {
        // A sensor without spread loses its result even if an earlier Calibrate or Load gave it
        // one.
        CalResult[s] = spread[s];
        if (!spread[s]) // read across the row
            shown[0][s] = QStringLiteral("No fit:"), shown[1][s] = QStringLiteral("raw reading"), shown[2][s] = QStringLiteral("unchanged");
        lblCalScope[s]->setText(shown[0][s]);
        lblCalInt[s]->setText(shown[1][s]);
        lblR2[s]->setText(shown[2][s]);
        // A sensor without spread keeps its old coefficients, but its false CalResult keeps Upload
        // from sending them.
        if (spread[s]) {
            CalCoefficients[0][s] = fitted[0][s];
            CalCoefficients[1][s] = fitted[1][s];
        }
    }
    // std::identity makes any_of test the flags themselves, so Upload is enabled only while at
    // least one sensor has a result.
    cmdCalUpload->setEnabled(std::ranges::any_of(CalResult, std::identity{}));
}

// Least-squares line of the reference temperature (y) on one sensor's readings (x), over the first
// CalPointCount points. The results come back through the three references.
void frmCal::LinearRegression(int sensor, double &slope, double &intercept, double &r2) const
{
    const int n = CalPointCount;
    const double *x = CalPoints[sensor];
    const double *y = CalPoints[3];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int k = 0; k < n; ++k) {
        sx += x[k];
        sy += y[k];
        sxx += x[k] * x[k];
        sxy += x[k] * y[k];
    }
    // The caller has already required at least two points, so n is never 0 here.
    const double mx = sx / n, my = sy / n;
    double cxx = 0, cyy = 0, cxy = 0;
    for (int k = 0; k < n; ++k) {
        cxx += (x[k] - mx) * (x[k] - mx);
        cyy += (y[k] - my) * (y[k] - my);
        cxy += (x[k] - mx) * (y[k] - my);
    }
    // All three start at 0, so readings without spread return 0, 0, 0.
    slope = intercept = r2 = 0;
    if (cxx != 0) {
        // Take points (1,10) and (3,14). Then sx=4, sy=24, sxx=10, sxy=52 and cxx=2, which gives
        // intercept (240−208)/(2·2)=8. With cxy=4, the slope is 4/2=2.
        intercept = (sxx * sy - sx * sxy) / (n * cxx);
        slope = cxy / cxx;
        // r² is the squared correlation, and it stays 0 when every reference is the same. For the
        // example, cyy=8 gives (4/2)²/((8/2)·(2/2)) = 1.
        if (cyy != 0)
            r2 = (cxy / n) * (cxy / n) / ((cyy / n) * (cxx / n));
    }
}

void frmCal::cmdCalUpload_Click()
{
    // Cancel sends nothing.
    if (MsgBox(QStringLiteral("Upload new coefficients to the VKM?"), vbconst::vbOKCancel | vbconst::vbQuestion, Title)
        == vbconst::vbCancel)
        return;
    try {
        if (!portOpen())
            return;
        // All six inside the controller's field before any goes out.
        for (int i = 0; i < 6; ++i) {
            // i walks the six coefficients: i/3 is the row (0 slope, 1 intercept) and i%3 the
            // sensor, so i=4 is the intercept of sensor 1. Only sensors with a result are checked,
            // and one refusal stops the upload before any command goes out.
            if (CalResult[i % 3] && !OptionRows::SensorCoefficient.contains(CalCoefficients[i / 3][i % 3])) {
                MsgBox(OptionRows::SensorCoefficient.refusal(resultBox(i % 3, i / 3))
                           + QStringLiteral("  Nothing was uploaded."),
                       vbconst::vbExclamation, Title);
                return;
            }
        }
        // A to C carry the slopes of sensors 0 to 2, and D to F carry their intercepts.
        const char letters[] = "ABCDEF";
        for (int i = 0; i < 6; ++i) {
            if (!CalResult[i % 3])
                continue;
            const double value = CalCoefficients[i / 3][i % 3];
            // A slope of 1.5 for sensor 0 goes out as "A1.5000000 ": the letter, seven decimals,
            // then a space.
            transmit(QLatin1Char(letters[i]) + vb::Format(value, QStringLiteral("0.0000000")) + QLatin1Char(' '));
            // An undelivered command stops the remaining ones. Those already sent are not taken
            // back.
            if (!delivered(QStringLiteral("coefficient \"%1\"").arg(QLatin1Char(letters[i]))))
                return;
            Pause(CommandPauseMs);
        }
    } catch (const std::exception &e) {
        ShowHandlerError(e);
    }
}

// Only sends the "l" request. No reply is read here.
void frmCal::cmdRetrieveCoef_Click()
{
    try {
        if (portOpen())
            transmit(QStringLiteral("l"));
    } catch (const std::exception &e) {
        ShowHandlerError(e);
    }
}
