#pragma once

#include "core/WelcomeTourModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// What the tour's frame shows about its steps: the sidebar entries (step, 1-based number, title),
// the number of the step shown, and the counter and heading above its page. Texts are read in the
// language of the moment; the frame builds this anew when the language changes.
class TourStepsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The tour (a WelcomeTourModel).
    Q_PROPERTY(QObject* tour READ tour WRITE setTour NOTIFY tourChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY tourChanged)
    Q_PROPERTY(int count READ count NOTIFY tourChanged)
    // 0 on the welcome screen.
    Q_PROPERTY(int currentNumber READ currentNumber NOTIFY currentChanged)
    Q_PROPERTY(QString counter READ counter NOTIFY currentChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY currentChanged)

public:
    explicit TourStepsModel(QObject* parent = nullptr);

    QObject* tour() const;
    void setTour(QObject* tour);

    QVariantList entries() const;
    int count() const;
    int currentNumber() const;
    // "Step n of m" for the step shown.
    QString counter() const;
    // The page heading of the step shown; empty on the welcome screen and the last step, which has
    // none.
    QString heading() const;

    // The 1-based number of the step with raw value `step` in this tour, 0 when it is not in it.
    Q_INVOKABLE int number(const QString& step) const;

Q_SIGNALS:
    void tourChanged();
    void currentChanged();

private:
    QPointer<WelcomeTourModel> m_tour;
};

} // namespace quelvar
