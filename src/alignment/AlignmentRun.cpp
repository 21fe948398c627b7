/*
 * Sets up an alignment run's outside objects and gives its steps their shared helpers: the abort
 * test, the event-serving progress wait and the two failure modes. CreateObjects comes first. It
 * makes the camera, then the image document and the plate as the settings call for, and stops at
 * the first object that cannot be made. The other methods read the abort flag the run holds by
 * reference, so an Abort pressed while events are served is seen at the next test.
 */
#include "alignment/AlignmentRun.h"

#include "alignment/ImagingAutomation.h"
#include "link/ControlWindowHooks.h"
#include "platform/Clock.h"
#include "platform/CreateObject.h"
#include "platform/VbError.h"
#include "platform/Wait.h"

namespace {

// The object of `kind`, or nothing after logging why not.
std::shared_ptr<Dispatch> create(const ImagingAutomation::ObjectKind &kind, RunLog &log)
{
    // Only a VbError from CreateObject is turned into the kind's logged failure line and a null
    // pointer, so callers test the pointer instead of catching.
    try {
        return CreateObject(kind.progId);
    } catch (const VbError &) {
        log.Log(kind.failure);
        return nullptr;
    }
}

} // namespace

AlignmentRun::AlignmentRun(const AlignmentSettings &settings, const bool &abortRequested, RunLog &log)
    : settings(settings), log(log), Rotator(MainWindowLink().get(), MovedDevice::Rotator),
      m_abortRequested(abortRequested)
{
    // The claim is taken as the run is built, so any later port change, halt or other sender's
    // rotator command ends the run's rotator steps.
    Rotator.ClaimDevice();
}

bool AlignmentRun::CreateObjects(bool enableLink)
{
    using namespace ImagingAutomation;
    const int16_t program = settings.ImagingProgram;
    Camera = create(CameraKind(program), log);
    if (!Camera)
        return false;
    // Every program but CCDSoft is set up as MaxIm DL here. With CCDSoft, CameraXSize and
    // CameraYSize keep their 0.
    if (program != CCDSoft) {
        try {
            PrepareMaxIm(camera(), enableLink);
            CameraXSize = ImagingAutomation::CameraXSize(camera());
            CameraYSize = ImagingAutomation::CameraYSize(camera());
        } catch (const VbError &e) {
            log.Log(QStringLiteral("Unable to set up 'MaxIm.CCDCamera'.  ") + e.description());
            return false;
        }
    }
    if (settings.AstrometricEngine == TheSkyEngine || program == CCDSoft) {
        ImageDocument = create(ImageDocumentKind(), log);
        if (!ImageDocument)
            return false;
    }
    // Every engine but TheSky's is the plate solver, here as at the solve.
    if (settings.AstrometricEngine != TheSkyEngine) {
        Plate = create(PlateKind(), log);
        if (!Plate)
            return false;
        if (settings.CatalogPath.isEmpty()) {
            log.Log(QStringLiteral("Catalog Path is invalid."));
            return false;
        }
        if (settings.Catalog == 2) {
            log.Log(QStringLiteral("Catalog is invalid."));
            return false;
        }
    }
    return true;
}

void AlignmentRun::AbortTest() const
{
    if (m_abortRequested)
        throw RunAborted();
}

bool AlignmentRun::ProgressWait(const std::function<bool()> &done)
{
    uint32_t lastDot = Clock::GetTickCount();
    // Once Abort is set, `done` is no longer called and the result is false, even if `done` would
    // have held.
    while (!m_abortRequested && !done()) {
        // Served events may press Abort; the poll itself is the camera's or telescope's.
        Wait::Until(PollMs, [this] { return m_abortRequested; });
        if (Clock::TicksSince(lastDot) > 1000) {
            lastDot = Clock::GetTickCount();
            log.AppendDot();
        }
    }
    return !m_abortRequested;
}

void AlignmentRun::Step(const std::function<void()> &step) const
{
    // PassOver catches only VbError, so RunAborted and RunRefused thrown by the step still end the
    // run in either mode. Its bool result is dropped here.
    if (PassOverFailures)
        PassOver(step);
    else
        step();
}

bool AlignmentRun::PassOver(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const VbError &) {
        return false;
    }
}
