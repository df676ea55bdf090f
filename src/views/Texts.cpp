/*
 * Gives QML the localized texts and a counter that moves with the language. Each L() overload with
 * arguments turns its script values into typed ones through argument() and passes them to
 * localizedFormat(). The constructor subscribes to the language notification, which raises the
 * revision.
 */
#include "views/Texts.h"

#include "core/Localization.h"
#include "foundation/LocalizedText.h"

#include <cmath>

namespace quelvar {

namespace {

// Script numbers arrive as doubles; a whole one is a count and is formatted as an integer.
LocalizedArgument argument(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return LocalizedArgument(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        constexpr double limit = 9007199254740992.0; // 2^53: every whole double below is exact
        // 3.0 is passed on as the integer 3, while 2.5 stays a double.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < limit)
            return LocalizedArgument(static_cast<qint64>(number));
        return LocalizedArgument(number);
    }
    default:
        // Strings land here, and so does an invalid QVariant, which becomes an empty string.
        return LocalizedArgument(value.toString());
    }
}

} // namespace

Texts::Texts(QObject* parent)
    : QObject(parent)
{
    NotificationCenter& center = NotificationCenter::shared();
    // Kept in a member, so the observation lives no longer than the object its callback captures.
    m_languageChanges = NotificationObservation(
        center, center.addObserver(QString::fromLatin1(Localization::languageChanged), [this](const Notification&) {
            // Raised before the signal, so bindings that re-read it see the new number.
            ++m_revision;
            Q_EMIT revisionChanged();
        }));
}

Texts* Texts::create(QQmlEngine*, QJSEngine*)
{
    return new Texts;
}

QString Texts::L(const QString& key) const
{
    // The qualification is needed: a plain L(key) would find this method and recurse without end.
    return quelvar::L(key);
}

QString Texts::L(const QString& key, const QVariant& a1) const
{
    return localizedFormat(key, {argument(a1)});
}

QString Texts::L(const QString& key, const QVariant& a1, const QVariant& a2) const
{
    return localizedFormat(key, {argument(a1), argument(a2)});
}

QString Texts::L(const QString& key, const QVariant& a1, const QVariant& a2, const QVariant& a3) const
{
    return localizedFormat(key, {argument(a1), argument(a2), argument(a3)});
}

} // namespace quelvar
