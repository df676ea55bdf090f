/*
 * Checks delivery by name, changes to the observers during a delivery, and the ownership of a
 * registration. Handlers run inside post, so each test compares what was heard right after the
 * call. An observer is registered under an id, which NotificationObservation can own and give up
 * when it ends.
 */
#include "foundation/NotificationCenter.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

class NotificationCenterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deliversToObserversOfTheNameInRegistrationOrder()
    {
        NotificationCenter center;
        QStringList heard;
        const auto observer = [&](const QString& tag) {
            // The tag is captured by copy because the parameter is gone once this lambda returns;
            // the list outlives the handlers' use and is shared by reference.
            return [&heard, tag](const Notification& notification) {
                heard.append(QStringLiteral("%1:%2:%3").arg(tag, notification.name, notification.userInfo.value("key").toString()));
            };
        };
        center.addObserver(QStringLiteral("com.mirtel.a"), observer(QStringLiteral("first")));
        center.addObserver(QStringLiteral("com.mirtel.b"), observer(QStringLiteral("other")));
        center.addObserver(QStringLiteral("com.mirtel.a"), observer(QStringLiteral("second")));

        center.post(QStringLiteral("com.mirtel.a"), {{QStringLiteral("key"), QStringLiteral("value")}});
        center.post(QStringLiteral("com.mirtel.nobody"));

        QCOMPARE(heard, QStringList({"first:com.mirtel.a:value", "second:com.mirtel.a:value"}));
    }

    void observersChangedDuringDeliveryTakeEffectAsDocumented()
    {
        NotificationCenter center;
        const QString name = QStringLiteral("com.mirtel.showSettings");
        QStringList heard;
        // Both ids are declared ahead of the handlers, which capture them by reference and read
        // them only on delivery, when they have been assigned.
        NotificationCenter::ObserverId first = 0;
        NotificationCenter::ObserverId removedByFirst = 0;
        first = center.addObserver(name, [&](const Notification&) {
            heard.append(QStringLiteral("first"));
            center.removeObserver(first);
            center.removeObserver(removedByFirst);
            center.addObserver(name, [&](const Notification&) { heard.append(QStringLiteral("added")); });
        });
        removedByFirst = center.addObserver(name, [&](const Notification&) { heard.append(QStringLiteral("removed")); });
        center.addObserver(name, [&](const Notification&) { heard.append(QStringLiteral("last")); });

        // In this delivery "first" removes itself and the second observer, which is then skipped
        // although its turn had not come. The observer added meanwhile has to wait for the next
        // post, where it comes after "last".
        center.post(name);
        QCOMPARE(heard, QStringList({"first", "last"}));
        heard.clear();
        center.post(name);
        QCOMPARE(heard, QStringList({"last", "added"}));
        center.removeObserver(12345); // unknown ids are ignored
    }

    void observationEndsWithItsOwner()
    {
        // Declared before the observations, so it is destroyed after them and they can still
        // unregister.
        NotificationCenter center;
        const QString name = QStringLiteral("com.mirtel.languageChanged");
        int heard = 0;
        const auto observe = [&] { return NotificationObservation(center, center.addObserver(name, [&](const Notification&) { ++heard; })); };

        NotificationObservation kept;
        {
            NotificationObservation scoped = observe();
            kept = observe();
            // Moving hands over the registration without adding one: three observation objects
            // exist here, but a post is heard twice.
            NotificationObservation moved(std::move(scoped));
            center.post(name);
            QCOMPARE(heard, 2);
        }
        // The moved registration ended with the block, so only the kept one adds to the count,
        // from 2 to 3.
        center.post(name);
        QCOMPARE(heard, 3);

        kept = observe(); // replacing an observation ends the old one
        center.post(name);
        // One more and not two: had the replaced observer stayed registered, the count would be 5.
        QCOMPARE(heard, 4);
        kept.reset();
        center.post(name);
        QCOMPARE(heard, 4);
    }
};

QUELVAR_TEST(NotificationCenterTest);
#include "NotificationCenterTest.moc"
