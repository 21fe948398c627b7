/*
 * Emulates a serial motion-and-climate controller on a pseudo-terminal for tests. Bytes from the
 * program enter through onBytes, optionally paced byte by byte on a real-time wire clock.
 * takeBytes splits them into blank-terminated command texts or hands them to the boot loader.
 * execute sends each text either to a query answer or to handlers that change motion state or the
 * report-value table. Motion advances on a 10 ms tick of the program's clock. Answers leave
 * through send at once, are held back on the program's clock, or are paced on the wire clock.
 */
#include "support/ControllerSimulator.h"

#include "platform/Clock.h"
#include "platform/Wait.h"
#include "support/PseudoTerminal.h"
#include "support/SimulatorReports.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <thread>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// One full rotator turn in steps; foldTurn keeps rotator positions within 0..71999 with it.
constexpr int StepsPerTurn = 72000;
constexpr int CommandPauseMs = 50; // an unterminated command is taken after this pause
// Ticks each cover phase lasts: at 10 ms a tick, one phase is 100 ms of program time, so opening
// through 2, 3 to 7 takes 200 ms.
constexpr int CoverPhaseTicks = 10;
// Period of the motion tick on the program's clock; every speed is in steps per tick.
constexpr int MotionTickMs = 10;
constexpr int FollowLateMs = 10; // about one answer's time on the line

// Every constructed simulator, appended by the constructor and removed by the destructor, so
// anyLineBusy can ask all of them.
QList<const ControllerSimulator *> &alive()
{
    static QList<const ControllerSimulator *> simulators;
    return simulators;
}

int foldTurn(int steps)
{
    // The double modulo keeps negative counts in range, since C++ % keeps the dividend's sign: -1
    // gives -1, then (-1 + 72000) % 72000 = 71999; 72000 gives 0.
    return ((steps % StepsPerTurn) + StepsPerTurn) % StepsPerTurn;
}

// A distance added to one still to go saturates rather than wrapping.
int addSaturated(int toGo, int more)
{
    // Example: INT_MAX plus 1 is computed in 64 bits and clamped back to INT_MAX.
    return int(std::clamp<int64_t>(int64_t(toGo) + more, INT_MIN, INT_MAX));
}

// Wide arithmetic: a fuzzed command may ask for any 32-bit distance, INT_MIN included.
int stepToward(int64_t toGo, int speed)
{
    // Moves at most `speed` steps and keeps the sign: toGo -30 at speed 50 gives -30, toGo 500
    // gives 50. Negating in 64 bits keeps INT_MIN from overflowing; speed 0 gives 0, so a stalled
    // motor never arrives.
    const int step = int(std::min<int64_t>(toGo < 0 ? -toGo : toGo, speed));
    return toGo < 0 ? -step : step;
}

QString sensorCode(ControllerSimulator::Sensor sensor)
{
    // The empty string after the switch is reached only for a value outside the enumeration.
    switch (sensor) {
    case ControllerSimulator::Sensor::Ambient: return QStringLiteral(":t1");
    case ControllerSimulator::Sensor::Primary: return QStringLiteral(":t2");
    case ControllerSimulator::Sensor::Secondary: return QStringLiteral(":t3");
    case ControllerSimulator::Sensor::Electronics: return QStringLiteral(":t7");
    }
    return {};
}

} // namespace

ControllerSimulator::ControllerSimulator(QObject *parent)
    : QObject(parent)
    , m_terminal(new PseudoTerminal(this))
    , m_values(SimulatorReports::defaultValues())
{
    // Every byte from the program enters here; onBytes chooses between immediate and paced
    // delivery.
    connect(m_terminal, &PseudoTerminal::bytesReceived, this, &ControllerSimulator::onBytes);
    m_commandPause.setSingleShot(true);
    // A text left without a blank is executed when this single-shot pause expires; takeBytes
    // restarts it on each arrival.
    connect(&m_commandPause, &ClockTimer::timeout, this, &ControllerSimulator::takePendingCommand);
    connect(&m_motion, &ClockTimer::timeout, this, &ControllerSimulator::tick);
    m_lateTimer.setSingleShot(true);
    connect(&m_lateTimer, &ClockTimer::timeout, this, &ControllerSimulator::sendLate);
    alive().append(this);
    // The pacing timers are plain precise QTimers on real time, unlike the ClockTimers above that
    // follow the program's clock, because wire timing is measured on m_wireClock.
    for (QTimer *timer : {&m_inboundTimer, &m_outboundTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_inboundTimer, &QTimer::timeout, this, &ControllerSimulator::takeDueBytes);
    connect(&m_outboundTimer, &QTimer::timeout, this, &ControllerSimulator::sendDue);
    // Started here so that nsecsElapsed is valid for the first paced byte; m_inboundFree and
    // m_outboundFree count from zero on this clock.
    m_wireClock.start();
}

ControllerSimulator::~ControllerSimulator()
{
    // Unregisters so that anyLineBusy never reaches a destroyed simulator.
    alive().removeOne(this);
}

QString ControllerSimulator::devicePath() const { return m_terminal->slavePath(); }
bool ControllerSimulator::isOpen() const { return m_terminal->isOpen(); }
QString ControllerSimulator::errorString() const { return m_terminal->errorString(); }

void ControllerSimulator::setSilent(bool silent) { m_silent = silent; }
void ControllerSimulator::setChunking(const QList<int> &cutOffsets) { m_terminal->setCuts(cutOffsets); }
void ControllerSimulator::setRandomChunking(quint32 seed, int maxChunk) { m_terminal->setRandomCuts(seed, maxChunk); }
void ControllerSimulator::clearChunking() { m_terminal->clearCuts(); }
bool ControllerSimulator::hasPendingOutput() const { return m_terminal->hasPendingOutput(); }
bool ControllerSimulator::lineBusy() const { return m_terminal->hasBytesInFlight(); }

bool ControllerSimulator::anyLineBusy()
{
    // False when no simulator is alive.
    return std::any_of(alive().begin(), alive().end(), [](const ControllerSimulator *sim) { return sim->lineBusy(); });
}
void ControllerSimulator::sendRaw(const QByteArray &bytes) { m_terminal->write(bytes); }
void ControllerSimulator::setAnswer(QChar query, const Answer &answer) { m_answers[query] = answer; }

void ControllerSimulator::vanish()
{
    m_terminal->hangUp();
    // Stops the pause and drops the partial text, so nothing received before the hang-up is
    // executed later.
    m_commandPause.stop();
    m_commandText.clear();
}

bool ControllerSimulator::waitForReceived(const QString &text, int timeoutMs)
{
    // Checks the accumulated text, so text that arrived before the call also counts; call
    // clearReceived first to wait only for new traffic.
    return Wait::Until(timeoutMs, [&] { return m_received.contains(text); });
}

// --- the command stream ---

void ControllerSimulator::onBytes(const QByteArray &bytes)
{
    // Without pacing, the arrival is taken whole at once.
    if (m_byteNs == 0) {
        takeBytes(bytes);
        return;
    }
    // Each byte is queued with its own completion time and cannot start before the previous
    // arrival has finished. At 9600 baud (1,041,666 ns a byte), two bytes reaching an idle line at
    // wire time 0 are due at 1,041,666 and 2,083,332.
    qint64 due = std::max(m_wireClock.nsecsElapsed(), m_inboundFree);
    for (char c : bytes) {
        due += m_byteNs;
        m_inbound.append({due, QByteArray(1, c)});
    }
    m_inboundFree = due;
    // Takes what is already due and arms the inbound timer for the rest.
    takeDueBytes();
}

void ControllerSimulator::takeBytes(const QByteArray &bytes)
{
    // Recorded before any filtering, so flow-control and loader bytes appear too.
    m_received += QString::fromLatin1(bytes);
    for (char c : bytes) {
        if (c == '\x11' || c == '\x13') // flow control from the line discipline
            continue;
        // Once the loader has the line, no byte builds a controller command.
        if (m_inLoader) {
            m_loaderReceived += QLatin1Char(c);
            loaderByte(c);
        }
        else if (c == ' ')
            takePendingCommand();
        else if (c == 'u' && m_commandText.isEmpty()) { // the servo update has no argument: taken at once
            // 'u' is executed alone only at the start of a text; inside a text it is an ordinary
            // character.
            m_commandText.append(c);
            takePendingCommand();
        } else
            m_commandText.append(c);
    }
    // The pause runs only while a partial text waits, so a command split over slow chunks is taken
    // 50 ms after its last byte.
    if (m_commandText.isEmpty())
        m_commandPause.stop();
    else
        m_commandPause.start(CommandPauseMs);
    // Emitted after the commands in this arrival were executed, so listeners see their effects.
    emit bytesReceived(bytes);
}

void ControllerSimulator::takePendingCommand()
{
    // Reached from both the blank and the pause timer; an empty text, from repeated blanks or a
    // timer firing after a blank took the text, does nothing.
    if (m_commandText.isEmpty())
        return;
    const QString command = QString::fromLatin1(m_commandText);
    // Cleared before executing, so anything execute triggers starts from an empty text.
    m_commandText.clear();
    execute(command);
    emit commandReceived(command);
}

void ControllerSimulator::execute(const QString &command)
{
    // With a loader configured, a controller-level "x" switches every later byte to loaderByte and
    // is answered with the handshake, unless the loader is set to vanish at 'x'.
    if (m_loader && command == QLatin1String("x")) {
        m_inLoader = true;
        if (m_loader->vanishAt == 'x')
            return vanish();
        send(m_loader->handshake);
        return;
    }
    // The command is not empty here, because takePendingCommand returns on an empty text.
    const QChar letter = command.front();
    const QString argument = command.mid(1);
    const bool hasArgument = !argument.isEmpty();
    // A bare letter listed as a query is answered and not executed; with an argument, the same
    // letter goes on to the handlers. Codes set through setAnswer replace the default list; a
    // letter with no entry gets a default Answer with no delay.
    if (!hasArgument && SimulatorReports::queries().contains(letter)) {
        const Answer how = m_answers.value(letter);
        answer(how.codes.isEmpty() ? SimulatorReports::queries().value(letter) : how.codes, how.delayMs);
        return;
    }
    // Order matters where letters overlap. An integer "B" or "C" is a stepper move before
    // executeSettings could read it as a slope. "F" with a decimal point is declined by the
    // focuser and reaches the settings offset. A non-integer "D" passes the stepper and reaches
    // the settings.
    if (executeFocuser(letter, argument, hasArgument) || executeRotator(letter, argument, hasArgument)
        || executeStepper(letter, argument) || executeTemperature(letter, argument))
        return;
    // The result is ignored: an unknown command changes nothing and gets no answer.
    executeSettings(letter, argument);
}

bool ControllerSimulator::executeFocuser(QChar letter, const QString &argument, bool hasArgument)
{
    bool isNumber = false;
    // number is 0 for a non-integer argument, so "`" with such an argument clears its bit.
    const int number = argument.toInt(&isNumber);
    switch (letter.unicode()) {
    case 'b':
        // A "b" with a non-integer argument is still consumed, with no effect.
        if (isNumber) {
            m_focuserHoming = false;
            setFocuserTarget(number);
        }
        return true;
    case 'S':
        // Stops by making the current position the target; cancelling homing keeps tick from
        // setting the homed flag later.
        m_focuserHoming = false;
        setFocuserTarget(m_focuserPosition);
        return true;
    case 'h': // home
    case 'o': // goto before the home is known: finds it first
        // Already at 0 means homed at once. Otherwise tick sets the flag when the focuser reaches
        // 0, which it cannot do while the motor is forced off or its speed is 0.
        m_focuserHoming = m_focuserPosition != 0;
        setFocuserTarget(0);
        if (!m_focuserHoming)
            setFocuserHomed(true);
        return true;
    case 'U':
        // Any nonzero integer forces the motor off; 0 or a non-integer turns it on again.
        setMotorForcedOff(isNumber && number != 0);
        return true;
    case '+': m_values[":tc"] = argument; return true;
    case '=': m_values[":tcc"] = argument; return true;
    // Bit 1 of ":frp" follows the argument, while "f" only ever sets bit 8.
    case '`': setFlag(":frp", 1, number != 0); return true;
    case 'f': setFlag(":frp", 8, true); return true;
    case 'F':
        if (argument.contains('.'))
            return false; // a calibration coefficient
        m_values[":tcm"] = argument;
        return true;
    default:
        // Other letters are declined so later handlers can try them; only a bare "H" is accepted
        // and ignored.
        return !hasArgument && letter == 'H'; // sent after a link; nothing to do
    }
}

bool ControllerSimulator::executeRotator(QChar letter, const QString &argument, bool hasArgument)
{
    bool isNumber = false;
    const int number = argument.toInt(&isNumber);
    switch (letter.unicode()) {
    case 'j':
        if (!isNumber)
            return false;
        m_rotatorHoming = false;
        // The argument replaces the distance still to go as a signed move from the current
        // position: "j-36000" turns half a turn backward from wherever the rotator stands.
        m_rotatorToGo = number;
        startMotion();
        return true;
    case 'q':
        if (!isNumber)
            return false;
        m_rotatorHoming = false;
        // Adds to the distance still to go, saturating; "q0" stops the rotator.
        m_rotatorToGo = number == 0 ? 0 : addSaturated(m_rotatorToGo, number);
        startMotion();
        return true;
    case 'r': {
        // Goes home to 0 the shorter way, with exactly half a turn going backward. At 50000 the
        // move is -50000 < -36000, so it becomes +22000 through 71999 to 0; at 30000 it stays
        // -30000.
        int toGo = -m_rotatorPosition;
        if (toGo < -StepsPerTurn / 2)
            toGo += StepsPerTurn;
        m_rotatorHoming = toGo != 0;
        m_rotatorToGo = toGo;
        if (!m_rotatorHoming)
            setRotatorHomed(true);
        startMotion();
        return true;
    }
    case 'p':
        if (!isNumber)
            return false;
        // Redefines where the rotator stands and cancels any move, without motion.
        setRotatorPosition(number);
        return true;
    case 'i':
        if (hasArgument)
            return false;
        // Resets the unfolded counter that tick accumulates.
        m_rotatorWrap = 0;
        return true;
    case 'v':
        if (hasArgument)
            return false;
        setFlag(":rrp", 8, true);
        return true;
    case '/': setFlag(":rrp", 1, number != 0); return true;
    default: return false;
    }
}

bool ControllerSimulator::executeStepper(QChar letter, const QString &argument)
{
    bool isNumber = false;
    const int number = argument.toInt(&isNumber);
    // Every stepper command needs an integer argument; otherwise the letter is left to later
    // handlers.
    if (!isNumber)
        return false;
    static const QString moveLetters = QStringLiteral("aBCd");
    if (const qsizetype channel = moveLetters.indexOf(letter); channel >= 0) {
        // 'a' drives channel 1 through 'd' for channel 4; each move adds a relative distance to
        // what that channel still has to go, saturating.
        m_stepperToGo[size_t(channel)] = addSaturated(m_stepperToGo[size_t(channel)], number);
        startMotion();
        return true;
    }
    switch (letter.unicode()) {
    case '0': m_values[":S2M"] = argument; return true;
    case '3': // halt one channel, or all for any other number
        // Example: "32" stops only channel 2, while "30" or "35" stop all four.
        for (int channel = 1; channel <= 4; ++channel) {
            if (number == channel || number < 1 || number > 4)
                m_stepperToGo[size_t(channel - 1)] = 0;
        }
        return true;
    case '7':
        // 1 starts opening at phase 2 and 4 starts closing at phase 5; any other number is
        // accepted with no effect.
        if (number == 1 || number == 4) {
            m_coverState = number == 1 ? 2 : 5;
            m_coverTicks = CoverPhaseTicks;
            startMotion();
        }
        return true;
    case '9': { // current in 1/60 A, 64 per channel offset; reported in 1/90 A
        // Example: 130 is channel 130 / 64 = 2, stored under ":S4C" as (130 - 128) * 3 / 2 = 3.
        // Numbers of 256 and above clamp to the last channel, so their remainder exceeds 63.
        const int channel = std::clamp(number / 64, 0, 3);
        m_values[QStringLiteral(":S%1C").arg(channel + 2)] = QString::number((number - 64 * channel) * 3 / 2);
        return true;
    }
    case 'D': { // microstep mode: 4 per channel, channels from 1
        // Example: 9 is channel 2 with mode 1, stored under ":S3SM"; numbers below 4 or above 19
        // are accepted but change nothing.
        const int channel = number / 4;
        if (channel >= 1 && channel <= 4)
            m_values[QStringLiteral(":S%1SM").arg(channel + 1)] = QString::number(number % 4);
        return true;
    }
    default:
        return false;
    }
}

bool ControllerSimulator::executeTemperature(QChar letter, const QString &argument)
{
    switch (letter.unicode()) {
    case 'y':
        // Setting a fan speed also puts the fan into mode 0; "s" below does the same for the
        // heater.
        m_values[":fm"] = QStringLiteral("0");
        m_values[":fs"] = argument;
        return true;
    case 'n': m_values[":fm"] = argument; return true;
    case 'O': m_values[":ft"] = argument; return true;
    case 'g': m_values[":fg"] = argument; return true;
    case 'w': m_values[":sm"] = argument; return true;
    case 's':
        m_values[":sm"] = QStringLiteral("0");
        m_values[":ss"] = argument;
        return true;
    case 'P': m_values[":st"] = argument; return true;
    case 'c': m_values[":d1"] = argument; return true;
    case 'k': m_values[":d2"] = argument; return true;
    default: return false;
    }
}

bool ControllerSimulator::executeSettings(QChar letter, const QString &argument)
{
    // Letters found in the settings table store their argument as given and take precedence over
    // the cases below.
    if (const QString code = SimulatorReports::settingCodes().value(letter); !code.isEmpty()) {
        m_values[code] = argument;
        return true;
    }
    bool isNumber = false;
    const double number = argument.toDouble(&isNumber);
    // Scales by 100000 and rounds: 0.5 becomes "50000" and -0.000012 becomes "-1". Only 'A' and
    // 'D' are scaled; the other calibration letters keep their text.
    const auto scaled = [&] { return QString::number(std::llround(number * 100000)); };
    switch (letter.unicode()) {
    case '{':
        // Any nonzero number sets ":ifo" to 1, and every '{' clears ":ifa"; '}' sets ":ifa" again.
        m_values[":ifo"] = QString::number(number != 0 ? 1 : 0);
        m_values[":ifa"] = QStringLiteral("0");
        return true;
    case '}': m_values[":ifa"] = QStringLiteral("1"); return true;
    // temperature calibration: slopes and intercepts of the sensors
    case 'A': if (isNumber) m_values[":sl1"] = scaled(); return isNumber;
    case 'B': if (isNumber) m_values[":sl2"] = argument; return isNumber;
    case 'C': if (isNumber) m_values[":sl3"] = argument; return isNumber;
    case 'D': if (isNumber) m_values[":of1"] = scaled(); return isNumber;
    case 'E': if (isNumber) m_values[":of2"] = argument; return isNumber;
    case 'F': if (isNumber) m_values[":of3"] = argument; return isNumber;
    default: return false; // unknown commands are ignored
    }
}

void ControllerSimulator::answer(const QStringList &codes, int delayMs)
{
    // Silence suppresses only the answer; the command already took effect in execute.
    if (m_silent)
        return;
    QByteArray burst;
    for (const QString &code : codes) {
        // Values are read at query time, so a delayed answer carries the state of when it was
        // asked. At position 1234, ":a" goes out as ":a 1234 ".
        QString text = value(code);
        if (text.isEmpty())
            text = QStringLiteral("0"); // never leave a code without its value
        burst += (code + ' ' + text + ' ').toLatin1();
    }
    // The direct path is taken only while nothing is held back, so an undelayed answer never
    // overtakes a delayed one.
    if (m_late.isEmpty() && delayMs <= 0) {
        send(burst);
        return;
    }
    // In order: an answer behind a late one follows it as over the line, a moment after.
    int64_t due = Clock::Now() + delayMs;
    // Example: with a held answer due at 1000 ms, a later undelayed answer is due at 1010 ms.
    if (!m_late.isEmpty())
        due = std::max(due, m_late.last().first + FollowLateMs);
    m_late.append({due, burst});
    sendLate();
}

void ControllerSimulator::sendLate()
{
    // Sends all due answers in order, then re-arms the single-shot timer for the earliest one
    // left.
    while (!m_late.isEmpty() && m_late.front().first <= Clock::Now())
        send(m_late.takeFirst().second);
    // On the program's clock: a test clock moving time forward stops at it.
    if (!m_late.isEmpty())
        m_lateTimer.start(int(m_late.front().first - Clock::Now()));
}

// --- the boot loader ---

void ControllerSimulator::setBootLoader(const BootLoader &loader)
{
    m_loader = loader;
    // Setting a loader resets all loader progress; `entered` starts inside the loader without the
    // "x" hand-over.
    m_inLoader = loader.entered;
    m_loaderText.clear();
    m_loaderLines.clear();
    m_loaderReceived.clear();
}

void ControllerSimulator::loaderByte(char c)
{
    // The first byte picks the kind: 'E' and 'P' are answered at once, 'x' and 'S' begin collected
    // text, and any other byte is dropped, though loaderReceived still shows it.
    if (m_loaderText.isEmpty()) {
        switch (c) {
        case 'E': return m_loader->vanishAt == 'E' ? vanish() : send(m_loader->erase);
        case 'P': send(m_loader->program); return;
        case 'x':
        case 'S': m_loaderText.append(c); return;
        default: return; // not for the loader
        }
    }
    m_loaderText.append(c);
    if (m_loaderText.front() == 'x') {
        // "x" counts only when a blank follows; any other second byte discards it.
        if (c == ' ')
            m_loader->vanishAt == 'x' ? vanish() : send(m_loader->handshake);
        m_loaderText.clear();
        return;
    }
    // "S", the record type, two hex digits of the byte count, then that many bytes in hex.
    if (m_loaderText.size() < 4)
        return;
    bool isHex = false;
    // The count is at index 2 and 3, after "S" and the type digit: "S103" announces 3 bytes, so
    // the record completes at 4 + 6 = 10 characters. A non-hex count drops the collected text.
    const int count = m_loaderText.mid(2, 2).toInt(&isHex, 16);
    if (!isHex) {
        m_loaderText.clear();
        return;
    }
    if (m_loaderText.size() < 4 + 2 * count)
        return;
    m_loaderLines << QString::fromLatin1(m_loaderText);
    m_loaderText.clear();
    // Line numbers start at 1, since the first record makes the list size 1.
    if (m_loaderLines.size() == m_loader->vanishAtLine)
        return vanish();
    if (m_loader->silentFromLine == 0 || m_loaderLines.size() < m_loader->silentFromLine)
        send(m_loader->line);
}

// --- line pacing ---

void ControllerSimulator::setLinePacing(int baud)
{
    // Ten bits a byte: 10^10 ns divided by baud, so 9600 baud gives 1,041,666 ns a byte. Zero or a
    // negative baud turns pacing off.
    m_byteNs = baud > 0 ? 10'000'000'000LL / baud : 0;
}

void ControllerSimulator::takeDueBytes()
{
    const qint64 now = m_wireClock.nsecsElapsed();
    while (!m_inbound.isEmpty() && m_inbound.front().due <= now) {
        const Timed next = m_inbound.takeFirst();
        m_now = next.due; // an answer starts when the byte was complete, not when we got to it
        takeBytes(next.bytes);
    }
    // Reset so that sends outside this loop start from the current wire time.
    m_now = -1;
    // Arms the inbound timer for the next queued byte, if one is left.
    schedule(m_inboundTimer, m_inbound);
}

void ControllerSimulator::send(const QByteArray &bytes)
{
    // An empty answer, such as a silent loader step, sends nothing and takes no wire time.
    if (bytes.isEmpty())
        return;
    if (m_byteNs == 0) {
        m_terminal->write(bytes);
        return;
    }
    const qint64 start = m_now >= 0 ? m_now : m_wireClock.nsecsElapsed();
    // Outbound bytes go one burst at a time: a burst starts after the previous one has finished
    // and is due when its last byte has passed, so 5 bytes take 5,208,330 ns.
    m_outboundFree = std::max(start, m_outboundFree) + m_byteNs * bytes.size();
    m_outbound.append({m_outboundFree, bytes});
    sendDue();
}

void ControllerSimulator::sendDue()
{
    const qint64 now = m_wireClock.nsecsElapsed();
    while (!m_outbound.isEmpty() && m_outbound.front().due <= now)
        m_terminal->write(m_outbound.takeFirst().bytes);
    schedule(m_outboundTimer, m_outbound);
}

void ControllerSimulator::schedule(QTimer &timer, const QList<Timed> &queue)
{
    // An empty queue leaves the timer idle; the next onBytes or send arms it again.
    if (queue.isEmpty())
        return;
    // The timer wakes us a little early (it keeps whole milliseconds); the rest is slept
    // here, so that each byte is due within a fraction of its own wire time.
    constexpr qint64 SleepNs = 2'000'000;
    const qint64 ns = queue.front().due - m_wireClock.nsecsElapsed();
    if (ns <= SleepNs) {
        if (ns > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
        // After the remainder is slept, a zero timer lets the event loop run the handler, which
        // then finds the head of the queue due.
        timer.start(0);
        return;
    }
    // Example: a byte due in 5 ms arms the timer for 3 ms; on waking, about 2 ms are left and are
    // slept above.
    timer.start(int((ns - SleepNs) / 1'000'000));
}

// --- report values ---

QString ControllerSimulator::value(const QString &code) const
{
    const auto text = [](int number) { return QString::number(number); };
    if (code == QLatin1String(":s"))
        return text(m_focuserTarget);
    if (code == QLatin1String(":a"))
        return text(m_focuserPosition);
    if (code == QLatin1String(":mo") || code == QLatin1String(":mb"))
        return text(m_motorForcedOff ? 1 : 0);
    if (code == QLatin1String(":rs"))
        return text(rotatorTarget());
    if (code == QLatin1String(":rt"))
        return text(m_rotatorPosition);
    if (code == QLatin1String(":wr"))
        return text(m_rotatorWrap);
    if (code == QLatin1String(":CS"))
        return text(m_coverState);
    if (code == QLatin1String(":SIM")) {
        int bits = 0;
        for (int channel = 1; channel <= 4; ++channel)
            bits |= stepperMoving(channel) ? 1 << (channel - 1) : 0;
        return text(bits);
    }
    static const QStringList stepperCodes = {":S1", ":S2", ":S3", ":S4"};
    if (const qsizetype channel = stepperCodes.indexOf(code); channel >= 0)
        return text(m_stepperPosition[size_t(channel)]);
    // Anything else comes from the table; an unknown code gives an empty string, which answer
    // sends as "0".
    return m_values.value(code);
}

void ControllerSimulator::setValue(const QString &code, const QString &text)
{
    m_values[code] = text;
}

void ControllerSimulator::setFlag(const QString &code, int bit, bool on)
{
    // A missing or non-numeric value counts as 0; ":frp" at "9" with bit 8 cleared becomes "1".
    const int bits = m_values.value(code).toInt();
    m_values[code] = QString::number(on ? bits | bit : bits & ~bit);
}

// --- focuser ---

void ControllerSimulator::setFocuserPosition(int steps)
{
    // Target and position match, so nothing moves and no motion is started.
    m_focuserPosition = m_focuserTarget = steps;
}

void ControllerSimulator::setFocuserTarget(int steps)
{
    m_focuserTarget = steps;
    startMotion();
}

bool ControllerSimulator::focuserMoving() const { return m_focuserPosition != m_focuserTarget; }

void ControllerSimulator::setFocuserSpeed(int stepsPer10ms)
{
    // A negative speed clamps to 0; at 0 the tick may keep running, but the focuser stays put.
    m_focuserSpeed = std::max(stepsPer10ms, 0);
    startMotion();
}

// The homed flags live in the value table, so queries report them under their usual codes.
bool ControllerSimulator::focuserHomed() const { return m_values.value(":h") == QLatin1String("1"); }
void ControllerSimulator::setFocuserHomed(bool homed) { m_values[":h"] = QString::number(homed ? 1 : 0); }

void ControllerSimulator::setMotorForcedOff(bool off)
{
    m_motorForcedOff = off;
    startMotion();
}

// --- rotator ---

void ControllerSimulator::setRotatorPosition(int steps)
{
    // Folded into one turn and the move cancelled: -1 stands at 71999.
    m_rotatorPosition = foldTurn(steps);
    m_rotatorToGo = 0;
    m_rotatorHoming = false;
}

// Derived from the signed distance still to go, folded into one turn.
int ControllerSimulator::rotatorTarget() const { return foldTurn(m_rotatorPosition + m_rotatorToGo); }

void ControllerSimulator::setRotatorTarget(int steps)
{
    // Example: from 71000, a target of 1000 gives -70000, a backward move that does not cross 0.
    m_rotatorToGo = foldTurn(steps) - m_rotatorPosition;
    startMotion();
}

void ControllerSimulator::setRotatorWrap(int steps) { m_rotatorWrap = steps; }

void ControllerSimulator::setRotatorSpeed(int stepsPer10ms)
{
    m_rotatorSpeed = std::max(stepsPer10ms, 0);
    startMotion();
}

bool ControllerSimulator::rotatorHomed() const { return m_values.value(":rh") == QLatin1String("1"); }
void ControllerSimulator::setRotatorHomed(bool homed) { m_values[":rh"] = QString::number(homed ? 1 : 0); }

// --- temperatures, fan and heaters ---

double ControllerSimulator::temperature(Sensor sensor) const
{
    // Stored as hundredths in text: "7250" reads as 72.5.
    return m_values.value(sensorCode(sensor)).toDouble() / 100;
}

void ControllerSimulator::setTemperature(Sensor sensor, double fahrenheit)
{
    // Rounded to hundredths: 72.504 is stored as "7250".
    m_values[sensorCode(sensor)] = QString::number(std::lround(fahrenheit * 100));
}

int ControllerSimulator::fanMode() const { return m_values.value(":fm").toInt(); }
void ControllerSimulator::setFanMode(int mode) { m_values[":fm"] = QString::number(mode); }
int ControllerSimulator::fanSpeed() const { return m_values.value(":fs").toInt(); }
void ControllerSimulator::setFanSpeed(int percent) { m_values[":fs"] = QString::number(percent); }
int ControllerSimulator::heaterMode() const { return m_values.value(":sm").toInt(); }
void ControllerSimulator::setHeaterMode(int mode) { m_values[":sm"] = QString::number(mode); }
int ControllerSimulator::heaterPower() const { return m_values.value(":ss").toInt(); }
void ControllerSimulator::setHeaterPower(int percent) { m_values[":ss"] = QString::number(percent); }

int ControllerSimulator::dewHeaterPower(int zone) const
{
    // Any zone other than 2 means zone 1, here and in the setter.
    return m_values.value(zone == 2 ? ":d2" : ":d1").toInt();
}

void ControllerSimulator::setDewHeaterPower(int zone, int percent)
{
    m_values[zone == 2 ? ":d2" : ":d1"] = QString::number(percent);
}

// --- steppers and cover ---

int ControllerSimulator::stepperPosition(int channel) const
{
    // A channel outside 1..4 reads 0 and is ignored by the setter.
    return channel >= 1 && channel <= 4 ? m_stepperPosition[size_t(channel - 1)] : 0;
}

void ControllerSimulator::setStepperPosition(int channel, int steps)
{
    if (channel < 1 || channel > 4)
        return;
    m_stepperPosition[size_t(channel - 1)] = steps;
    // Setting a position cancels that channel's remaining move.
    m_stepperToGo[size_t(channel - 1)] = 0;
}

bool ControllerSimulator::stepperMoving(int channel) const
{
    return channel >= 1 && channel <= 4 && m_stepperToGo[size_t(channel - 1)] != 0;
}

void ControllerSimulator::setStepperSpeed(int stepsPer10ms)
{
    m_stepperSpeed = std::max(stepsPer10ms, 0);
    startMotion();
}

void ControllerSimulator::setCoverState(int state)
{
    m_coverState = state;
    // With zero ticks left, tick never advances the state.
    m_coverTicks = 0;
}

// --- motion ---

bool ControllerSimulator::anythingMoving() const
{
    // The cover counts as moving while a phase is counting down.
    return focuserMoving() || rotatorMoving() || m_coverTicks > 0
        || std::any_of(m_stepperToGo.begin(), m_stepperToGo.end(), [](int toGo) { return toGo != 0; });
}

void ControllerSimulator::startMotion()
{
    // Starts only when the timer is idle, so repeated calls do not reset the tick's phase.
    if (anythingMoving() && !m_motion.isActive())
        m_motion.start(MotionTickMs);
}

void ControllerSimulator::tick()
{
    // Only the focuser is held by a forced-off motor; the rotator and steppers keep moving.
    if (!m_motorForcedOff)
        m_focuserPosition += stepToward(int64_t(m_focuserTarget) - m_focuserPosition, m_focuserSpeed);
    // Homing completes only on reaching the target; an "S" or "b" before then clears
    // m_focuserHoming and cancels it.
    if (m_focuserHoming && !focuserMoving()) {
        m_focuserHoming = false;
        setFocuserHomed(true);
    }

    const int rotatorStep = stepToward(m_rotatorToGo, m_rotatorSpeed);
    m_rotatorPosition = foldTurn(m_rotatorPosition + rotatorStep);
    // Adds unfolded signed steps: two full forward turns add 144000 while the position ends where
    // it began.
    m_rotatorWrap += rotatorStep;
    m_rotatorToGo -= rotatorStep;
    if (m_rotatorHoming && m_rotatorToGo == 0) {
        m_rotatorHoming = false;
        setRotatorHomed(true);
    }

    for (size_t i = 0; i < m_stepperToGo.size(); ++i) {
        const int step = stepToward(m_stepperToGo[i], m_stepperSpeed);
        m_stepperPosition[i] += step;
        m_stepperToGo[i] -= step;
    }

    // The phase changes on the tick that brings the count to 0. States 3 and 6 start another
    // phase, while any other state ends the motion.
    if (m_coverTicks > 0 && --m_coverTicks == 0) {
        // Opening runs 2, 3, 7 (open); closing 5, 6, 0 (closed).
        static const QHash<int, int> next = {{2, 3}, {3, 7}, {5, 6}, {6, 0}};
        m_coverState = next.value(m_coverState, m_coverState);
        if (m_coverState == 3 || m_coverState == 6)
            m_coverTicks = CoverPhaseTicks;
    }

    // Stops once everything has arrived; later moves restart the tick through startMotion.
    if (!anythingMoving())
        m_motion.stop();
}
