#pragma once

#include "views/StateObservation.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// The identity of a window's content in the user's language: the raw value of the state's
// `language`, a hyphen and its `localizationRevision` ("system-0", "cs-3"). A window rebuilds its
// keyed content when the identity changes, so every text is looked up again in the new language.
class LanguageIdentity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QString key READ key NOTIFY keyChanged)

public:
    explicit LanguageIdentity(QObject* parent = nullptr);

    QObject* state() const { return m_state.state(); }
    void setState(QObject* state);
    const QString& key() const { return m_key; }

Q_SIGNALS:
    void stateChanged();
    void keyChanged();

private Q_SLOTS:
    void refresh();

private:
    StateObservation m_state;
    QString m_key;
};

} // namespace quelvar
