/*
 * Shows the meridian-flip prompt and stores the operator's choice in the shared FlipChoice field.
 * Each button writes its own code: 1 to turn the rotator, 2 to turn TheSky, 0 to do nothing. ask
 * shows the window and reads the field back. NotDone shows a separate warning box when a chosen
 * flip could not be carried out.
 */
#include "alignment/frmZELPromptFlip.h"

#include "link/ModuleState.h"
#include "platform/UserPrompts.h"

frmZELPromptFlip::frmZELPromptFlip(QWidget *parent)
    : TheSkyPrompt("frmZELPromptFlip", QStringLiteral("VKM...Confirm Meridian Flip."), parent)
{
    Label1 = addText(QStringLiteral("The VKM has detected a probable Meridian flip.  Please select desired action."));
    cmdFlip = addChoice("cmdFlip", QStringLiteral("Rotate the ZEL 180 degrees."), [this] { cmdFlip_Click(); });
    cmdRotateTS = addChoice("cmdRotateTS", QStringLiteral("Rotate TheSky 180 degrees."), [this] { cmdRotateTS_Click(); });
    cmdDoNothing = addChoice("cmdDoNothing", QStringLiteral("Do Nothing.  NO meridian flip has occurred."),
                             [this] { cmdDoNothing_Click(); });
}

void frmZELPromptFlip::cmdFlip_Click() { store(Module().thesky.FlipChoice, int16_t(1)); }
void frmZELPromptFlip::cmdRotateTS_Click() { store(Module().thesky.FlipChoice, int16_t(2)); }
void frmZELPromptFlip::cmdDoNothing_Click() { store(Module().thesky.FlipChoice, int16_t(0)); }

int16_t frmZELPromptFlip::ask(QWidget *parent)
{
    // The 0 passed here is the answer ask reports when the window closes without a button press,
    // the same code as Do Nothing.
    return askFor<frmZELPromptFlip>(Module().thesky.FlipChoice, int16_t(0), parent);
}

void frmZELPromptFlip::NotDone(const QString &cause)
{
    MsgBox(QStringLiteral("Error:  The meridian flip was not done: %1.  Neither the ZEL nor TheSky was rotated and the "
                          "pier side is unchanged.")
               .arg(cause),
           vbconst::vbExclamation, QStringLiteral("VKM"));
}
