/*
 * Converts between the program's Variant values and the Qt D-Bus types on the wire, and packs
 * VbErrors into error replies and back. FromWire maps each incoming integer type to the narrowest
 * of Integer, Long or Double that holds its range, unwraps variants and reads arrays recursively,
 * and refuses other types with a type mismatch. ToWire gives each Variant type one wire type and
 * refuses objects. ErrorReply and ErrorFrom share a body layout of description, number and source.
 */
#include "platform/AutomationWire.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <charconv>
#include <cmath>
#include <limits>

namespace AutomationWire {

namespace {

Variant wholeNumber(double value)
{
    // Values that fit in 32 bits become a Long and others a Double: a UInt of 3000000000 becomes a
    // Double, a LongLong of 5 a Long.
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        return Variant(int32_t(value));
    return Variant(value);
}

// The double closest to the shortest text that reads back as the same float, so that 0.1f
// goes out as 0.1 and a client that narrows it again gets the float back exactly.
double widenSingle(float value)
{
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float:
    // "0.1" for 0.1f, whose exact value is about 0.10000000149. Reading that text as a double
    // gives 0.1; if from_chars fails, wide keeps the float's exact value.
    const auto written = std::to_chars(text, text + sizeof text, value);
    double wide = value;
    std::from_chars(text, written.ptr, wide);
    return wide;
}

VariantArray fromArgument(const QDBusArgument &argument)
{
    // An av argument may arrive still packed as a QDBusArgument, and anything but an array is
    // refused.
    if (argument.currentType() != QDBusArgument::ArrayType)
        throw VbError::typeMismatch();
    VariantArray list;
    argument.beginArray();
    try {
        while (!argument.atEnd())
            list.push_back(FromWire(argument.asVariant()));
    } catch (...) {
        argument.endArray(); // the reader of the array is freed only here
        throw;
    }
    argument.endArray();
    return list;
}

} // namespace

Variant FromWire(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return Variant(value.toBool());
    case QMetaType::UChar:
    case QMetaType::Short:
        // A byte (0 to 255) fits a 16-bit Integer, but an unsigned 16-bit value may not, so UShort
        // goes to Long.
        return Variant(int16_t(value.toInt()));
    case QMetaType::UShort:
    case QMetaType::Int:
        return Variant(int32_t(value.toInt()));
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return wholeNumber(value.toDouble());
    case QMetaType::Double:
        // VB arithmetic never makes these; a member must not store or compute with them.
        if (!std::isfinite(value.toDouble()))
            throw VbError::overflow();
        return Variant(value.toDouble());
    case QMetaType::QString:
        return Variant(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        VariantArray list;
        for (const QVariant &element : value.toList())
            list.push_back(FromWire(element));
        return Variant(std::move(list));
    }
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return FromWire(value.value<QDBusVariant>().variant());
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return Variant(fromArgument(value.value<QDBusArgument>()));
    throw VbError::typeMismatch();
}

VariantArray FromWireList(const QVariant &list)
{
    return FromWire(list).toArray();
}

QVariant ToWire(const Variant &value)
{
    switch (value.type()) {
    case Variant::Type::Empty:
        // D-Bus has no empty value, so Empty goes out as an empty string.
        return QString(QLatin1String(""));
    case Variant::Type::Boolean:
        return value.toBoolean();
    case Variant::Type::Integer:
        // Integer and Long keep their widths on the wire (n and i), which FromWire reads back as
        // the same types.
        return QVariant::fromValue<qint16>(value.toInteger());
    case Variant::Type::Long:
        return QVariant::fromValue<qint32>(value.toLong());
    case Variant::Type::Single:
        return widenSingle(value.toSingle());
    case Variant::Type::Double:
        return value.toDouble();
    case Variant::Type::String:
        return value.toString();
    case Variant::Type::Array:
        return ToWireList(value.toArray());
    case Variant::Type::Object:
        // Objects cannot cross the wire and fall through to the type mismatch.
        break;
    }
    throw VbError::typeMismatch();
}

QVariantList ToWireList(const VariantArray &list)
{
    QVariantList wire;
    for (const Variant &element : list)
        wire << ToWire(element);
    return wire;
}

QDBusMessage ErrorReply(const QDBusMessage &call, const VbError &error)
{
    QDBusMessage reply = call.createErrorReply(ErrorName, error.description());
    // createErrorReply puts the description first in the body, and the number and source follow:
    // the layout ErrorFrom reads at indexes 1 and 2.
    reply << QVariant::fromValue<qint32>(error.number()) << error.source();
    return reply;
}

VbError ErrorFrom(const QDBusMessage &reply)
{
    const QVariantList body = reply.arguments();
    if (reply.errorName() == ErrorName && body.size() >= 3)
        return VbError(body.at(1).toInt(), reply.errorMessage(), body.at(2).toString());
    // Any reply not in that layout, such as one from the bus itself, becomes 440 with its message
    // appended and its error name as the source.
    return VbError(440, QStringLiteral("Automation error\n") + reply.errorMessage(), reply.errorName());
}

} // namespace AutomationWire
