#pragma once

#include <QByteArray>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace quelvar {
class UiStyle;
}

namespace quelvar::test {

// Loads real views offscreen, the way the program does (the "Quelvar" module, Fusion, the tinted
// icons), into a window of their own, and drives them: find items by objectName, click and type
// with QTest, read texts and visibility, and save screenshots for people to look at (never
// compared). QML warnings raised while a view loads or runs are collected, so a test can require
// none. Main thread only; one view per harness.
class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();

    QQmlEngine& engine() { return *m_engine; }
    // The engine's style flag; switching it restyles the loaded view at once.
    UiStyle& style();

    // Creates the view at `url` (or from `qml`, a component's source) with `properties` set at
    // creation and shows it in a window of `size`, its root item filling the window. Returns the
    // root item, or nullptr when the view cannot be created (see `errors()`).
    QQuickItem* load(const QUrl& url, const QVariantMap& properties = {}, QSize size = {900, 640});
    QQuickItem* loadSource(const QByteArray& qml, const QVariantMap& properties = {}, QSize size = {900, 640});

    QQuickWindow* window() const { return m_window.get(); }
    QQuickItem* root() const { return m_root; }
    void resize(QSize size);
    // Lets posted events run and the scene lay itself out, so sizes and positions are current.
    void settle();
    // The same for any window, one the test did not load through a harness.
    static void settle(QQuickWindow* window);

    // The first item named `objectName` in the window (also inside loaders, repeaters and
    // popups), or nullptr.
    QQuickItem* find(const QString& objectName) const;
    // The same in any window, one the test did not load through a harness.
    static QQuickItem* find(QQuickWindow* window, const QString& objectName);
    void click(QQuickItem* item, QPointF at = {-1, -1});
    void type(QQuickItem* item, const QString& text);

    // The item's "text" property.
    static QString text(const QQuickItem* item);
    // Visible on screen: the item and all its parents visible, not transparent, and of some size.
    static bool isShown(const QQuickItem* item);
    // The item's rectangle in window coordinates.
    static QRectF sceneRect(const QQuickItem* item);

    // Saves the window (or `item`'s part of it) as "<artifacts>/<name>.png"; returns the path.
    QString screenshot(const QString& name, const QQuickItem* item = nullptr);
    static QString artifactsFolder();

    // Runs `change` (a change made through the state object, and nothing else), lets posted events
    // run, and checks that `item`'s `property` now reads `expected`. Returns what went wrong, or an
    // empty string: a view that goes stale because some value it shows lacks a change signal fails.
    QString liveUpdateFault(QQuickItem* item, const char* property, const std::function<void()>& change,
                            const QVariant& expected);

    QStringList errors() const { return m_errors; }
    QStringList warnings() const { return m_warnings; }

private:
    QQuickItem* create(QQmlComponent& component, const QVariantMap& properties, QSize size);
    QQuickItem* show(QObject* created, QSize size);

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
    QStringList m_errors;
    QStringList m_warnings;
};

// While it lives, every text renders as "key(arg1|arg2)", so tests see which text a view chose
// and with which arguments.
class PseudoLocalization {
public:
    PseudoLocalization();
    ~PseudoLocalization();
    PseudoLocalization(const PseudoLocalization&) = delete;
    PseudoLocalization& operator=(const PseudoLocalization&) = delete;
};

} // namespace quelvar::test
