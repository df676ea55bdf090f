#include "support/TestRegistry.h"
#include "views/ViewEngine.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QTest>

#include <atomic>
#include <memory>

using namespace quelvar;

namespace {

// Draws a dot for every request, and counts the requests.
class CountingPictures final : public QQuickImageProvider {
public:
    explicit CountingPictures(std::shared_ptr<std::atomic<int>> requests)
        : QQuickImageProvider(QQuickImageProvider::Image)
        , m_requests(std::move(requests))
    {
    }

    QImage requestImage(const QString&, QSize* size, const QSize&) override
    {
        ++*m_requests;
        QImage dot(8, 8, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::black);
        if (size)
            *size = dot.size();
        return dot;
    }

private:
    std::shared_ptr<std::atomic<int>> m_requests;
};

// A view with one picture of `engine`'s counting provider and a line of text; its caller owns it.
std::unique_ptr<QObject> pictureView(QQmlEngine& engine)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Item { Image { source: \"image://counting/dot\" } Text { objectName: \"line\"; text: \"Keep awake\" } }",
                      QUrl());
    return std::unique_ptr<QObject>(component.create());
}

} // namespace

// The engine of the windows and what its views leave behind in the process.
class SharedViewEngineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The pictures its views showed go with the engine, rather than stay in Qt Quick's cache for
    // minutes: a view made on a later engine asks for its picture again, and sets its text as
    // before with the fonts made anew.
    void itsPicturesAndFontsGoWithIt()
    {
        const auto requests = std::make_shared<std::atomic<int>>(0);
        qreal firstWidth = 0;
        for (int engineMade = 1; engineMade <= 2; ++engineMade) {
            SharedViewEngine views;
            views.engine().addImageProvider(QStringLiteral("counting"), new CountingPictures(requests));
            const std::unique_ptr<QObject> view = pictureView(views.engine());
            QVERIFY(view);
            QTRY_COMPARE_WITH_TIMEOUT(requests->load(), engineMade, 10000);
            const QObject* const line = view->findChild<QObject*>(QStringLiteral("line"));
            QVERIFY(line);
            const qreal width = line->property("contentWidth").toReal();
            QVERIFY(width > 0);
            if (engineMade == 1)
                firstWidth = width;
            QCOMPARE(width, firstWidth);
        }
    }
};

QUELVAR_TEST(SharedViewEngineTest);
#include "SharedViewEngineTest.moc"
