// The options window's rows as its controls hold them: what each sends, saves and takes
// from a file, by the one description of OptionRows.
#include "settings/frmCal.h"

#include "link/ModuleState.h"
#include "platform/Vb.h"
#include "platform/VbError.h"
#include "settings/OptionRows.h"
#include "settings/SettingsReadBack.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <array>

using K = RowKind;

namespace {

// A row's command is its letter, the argument and a space: letter X with "12" gives "X12 ".
QString command(const OptionRow &row, const QString &argument)
{
    return QLatin1String(row.letter) + argument + QLatin1Char(' ');
}

// These are the kinds whose value is typed in a line edit named by the row's control itself.
bool textKind(RowKind kind)
{
    return kind == K::ServoText || kind == K::FixedPoint || kind == K::Hundredths || kind == K::HeaterText
           || kind == K::Coefficient || kind == K::StepSize;
}

} // namespace

// A row's partner box takes precedence. Text kinds fall back to their own control, and other kinds
// get null. The result is also null when no child has that name.
QLineEdit *frmCal::rowBox(const OptionRow &row) const
{
    const char *name = row.box ? row.box : textKind(row.kind) ? row.control : nullptr;
    return name ? findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr;
}

// Tried in order: the box, the fan buttons, a check box, the arrows. A row with none of them reads
// as empty text.
QString frmCal::rowText(const OptionRow &row) const
{
    if (const QLineEdit *box = rowBox(row))
        return box->text();
    if (row.kind == K::FanMode)
        return QString::number(fanMode());
    if (const auto *check = findChild<QCheckBox *>(QString::fromLatin1(row.control)))
        return QString::number(CheckValue(check));
    if (const auto *spin = findChild<UpDown *>(QString::fromLatin1(row.control)))
        return QString::number(spin->value());
    return QString();
}

// With neither Off nor On checked, the mode reads as 2 (Auto).
int frmCal::fanMode() const
{
    return optIntFan[0]->isChecked() ? 0 : optIntFan[1]->isChecked() ? 1 : 2;
}

// A row without a letter sends nothing and has no refusal.
frmCal::RowCommand frmCal::rowCommand(const OptionRow &row) const
{
    RowCommand out;
    if (!row.letter)
        return out;
    const QString text = rowText(row);
    // A refusal returns out with its text left empty, so nothing is sent for the row.
    const auto refuse = [&] {
        out.refusal = OptionRows::refusal(row) + QStringLiteral("  Nothing was uploaded.");
        return out;
    };
    // A number typed or loaded goes out only inside its field's range. An emptied box stays
    // as it was sent before: the bare letter, or nothing.
    const bool empty = text.isEmpty();
    const std::optional<double> number = OptionRows::number(row, text);
    try {
        switch (row.kind) {
        case K::FanMode:
            // Indexed by fanMode: Off, On and Auto each have a fixed command.
            out.text = QString::fromLatin1(std::array{"{0 ", "{255 ", "}255 "}[fanMode()]);
            break;
        case K::Spinner:
        case K::Deadband: {
            auto *spin = findChild<UpDown *>(QString::fromLatin1(row.control));
            if (row.kind == K::Deadband && empty)
                out.text = command(row, QString());
            else {
                // A number typed or loaded into the box goes out as a whole number via CLng.
                // Without a box, or with an empty one, the arrows' value is sent.
                if (rowBox(row) && !empty) {
                    if (!number)
                        return refuse();
                    out.text = command(row, QString::number(vb::CLng(*number))); // whole, as typed or loaded
                } else {
                    out.text = command(row, QString::number(spin->value()));
                }
            }
            break;
        }
        case K::ServoText:
        case K::HeaterText:
            if (!empty && !number)
                return refuse();
            // An emptied servo box still sends its bare letter, but an emptied heater box sends
            // nothing. out.servo marks the servo commands.
            if (!empty || row.kind == K::ServoText)
                out.text = command(row, text.trimmed());
            out.servo = row.kind == K::ServoText;
            break;
        case K::FixedPoint: {
            // The controller's own value while the box shows what it reported.
            const std::optional<QString> reported = m_readBack->source(QString::fromLatin1(row.control), text);
            if (reported)
                out.text = command(row, QString::number(OptionRows::fixedPoint(vb::Val(*reported))));
            else if (!number)
                return refuse();
            else
                out.text = command(row, QString::number(OptionRows::fixedPoint(*number * row.scale)));
            break;
        }
        case K::Hundredths:
            if (!empty && !number)
                return refuse();
            if (!empty)
                out.text = command(row, QString::number(OptionRows::hundredths(*number)));
            break;
        case K::Flag:
            // The flag goes out between spaces, e.g. " X255 ". Any state other than unchecked
            // sends 255.
            out.text = QStringLiteral(" %1%2 ")
                           .arg(QLatin1String(row.letter))
                           .arg(findChild<QCheckBox *>(QString::fromLatin1(row.control))->checkState() == Qt::Unchecked ? 0 : 255);
            break;
        default:
            break;
        }
    } catch (const VbError &) { // beyond a Long
        return refuse();
    }
    return out;
}

Variant frmCal::savedValue(const OptionRow &row) const
{
    const QLineEdit *box = rowBox(row);
    switch (row.kind) {
    case K::FanMode:
        return int16_t(fanMode());
    case K::Flag:
    case K::CheckBox:
    case K::Option:
        return int16_t(CheckValue(findChild<QCheckBox *>(QString::fromLatin1(row.control))));
    case K::StoredOption:
        // This value is taken from the module settings, not from the check box, and saved as "1"
        // or "0".
        return Module().settings.CheckTelescope ? QStringLiteral("1") : QStringLiteral("0");
    case K::Deadband:
        return vb::Val(box->text());
    case K::Spinner:
        if (!box)
            return int32_t(findChild<UpDown *>(QString::fromLatin1(row.control))->value());
        return box->text();
    case K::FixedPoint: {
        // The controller's value exactly, not the digits the box shows of it.
        const std::optional<QString> reported = m_readBack->source(QString::fromLatin1(row.control), box->text());
        // Without a reported value, the box text is saved as it stands.
        return reported ? OptionRows::exactFixedPoint(OptionRows::fixedPoint(vb::Val(*reported))) : box->text();
    }
    default:
        return box->text();
    }
}

// Checks a value from a file before applyFileValue uses it. A value OptionRows::number cannot read
// is refused for every kind.
bool frmCal::takesFileValue(const OptionRow &row, const QString &value) const
{
    const std::optional<double> number = OptionRows::number(row, value);
    if (!number)
        return false;
    const double v = *number;
    try {
        switch (row.kind) {
        case K::FanMode:
            // The only values refused are those in 0 to 3 that round above 2. Values outside 0 to
            // 3 pass here, and applyFileValue returns false for them.
            return !(v >= 0 && v < 3 && vb::CInt(v) > 2);
        case K::Flag:
        case K::CheckBox: {
            const int n = vb::CInt(v);
            // Flags and check boxes take only 0, 1 or 2 after rounding.
            return n >= 0 && n <= 2;
        }
        case K::StepSize:
            return OptionRows::stepSize(value).has_value();
        default:
            return true;
        }
    } catch (const VbError &) {
        return false;
    }
}

bool frmCal::applyFileValue(const OptionRow &row, const QString &value)
{
    // The number is dereferenced without a check, so takesFileValue must have accepted the value
    // first.
    const double v = *OptionRows::number(row, value);
    const QString control = QString::fromLatin1(row.control);
    QLineEdit *box = rowBox(row);
    switch (row.kind) {
    case K::FanMode:
        if (!(v >= 0 && v < 3))
            return false;
        optIntFan[vb::CInt(v)]->setChecked(true);
        break;
    case K::Spinner:
    case K::Deadband:
        if (box)
            box->setText(value);
        // The arrows get the rounded value, while the box keeps the file's text as written.
        m_readBack->setValue(control, vb::CInt(v));
        break;
    case K::Flag:
    case K::CheckBox:
        SetCheckValue(findChild<QCheckBox *>(control), vb::CInt(v));
        break;
    case K::Option:
    case K::StoredOption:
        // The module setting is written before the range check, so an out-of-range value changes
        // it even though false is returned.
        if (row.kind == K::StoredOption)
            Module().settings.CheckTelescope = v == 1;
        if (!(v >= 0 && v <= 1))
            return false;
        SetCheckValue(findChild<QCheckBox *>(control), vb::CInt(v));
        break;
    case K::FixedPoint: {
        // Shown as the controller's value would be, which the upload and a save send exactly.
        const int32_t count = OptionRows::fixedPoint(v * row.scale);
        m_readBack->setShownValue(control, OptionRows::shownFixedPoint(row, count), QString::number(count));
        break;
    }
    default:
        box->setText(value);
        break;
    }
    return true;
}
