#pragma once

#include "foundation/NotificationCenter.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quelvar {

// The views' way to the string tables: `Texts.L("tour.version", version)` is L() of the selected
// language, the arguments being strings or numbers (a whole number is formatted as an integer).
// A lookup is not a binding on the language: views that show keyed texts are rebuilt when the
// language changes (see KeyedContent), and `revision`, raised after every language switch, is there
// for the few texts outside such content (window titles).
class Texts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit Texts(QObject* parent = nullptr);
    static Texts* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    Q_INVOKABLE QString L(const QString& key) const;
    Q_INVOKABLE QString L(const QString& key, const QVariant& a1) const;
    Q_INVOKABLE QString L(const QString& key, const QVariant& a1, const QVariant& a2) const;
    Q_INVOKABLE QString L(const QString& key, const QVariant& a1, const QVariant& a2, const QVariant& a3) const;

    int revision() const { return m_revision; }

Q_SIGNALS:
    void revisionChanged();

private:
    int m_revision = 0;
    NotificationObservation m_languageChanges;
};

} // namespace quelvar
