/*
 * Loads a QML view into a real window and lets a test inspect and drive it. Both loading paths
 * meet in one creation step, which passes the object on to be given a window, sized, shown and
 * settled. Input, resizing and screenshots settle the window too, so a test reads finished layout
 * rather than pending work. Load errors and engine warnings are gathered in separate lists.
 */
#include "support/qml/QmlHarness.h"

#include "foundation/LocalizedText.h"
#include "views/UiStyle.h"
#include "views/ViewEngine.h"
#include "views/ViewPalette.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTest>

namespace quelvar::test {

namespace {

// Follows both visual and object children, because an item's visual parent need not be its object
// parent. Objects that are no items are walked through as well, to reach items below them. The set
// keeps an item reachable both ways from appearing twice.
void collect(QObject* object, QList<QQuickItem*>& items, QSet<QObject*>& seen)
{
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        items.append(item);
        for (QQuickItem* child : item->childItems())
            collect(child, items, seen);
    }
    for (QObject* child : object->children())
        collect(child, items, seen);
}

} // namespace

QmlHarness::QmlHarness()
    : m_engine(std::make_unique<QQmlEngine>())
{
    ViewEngine::prepare(*m_engine);
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
        for (const QQmlError& error : list)
            m_warnings.append(error.toString());
    });
}

QmlHarness::~QmlHarness()
{
    // The view goes before the engine that made it. A view that is a window owns its content
    // item, which goes with it.
    if (m_window && m_root != m_window->contentItem())
        delete m_root.data();
    m_window.reset();
}

UiStyle& QmlHarness::style()
{
    // Looked up in this engine, since a QML singleton has one instance per engine and the loaded
    // views use this one.
    const int type = qmlTypeId(ViewEngine::kModuleUri, 1, 0, "UiStyle");
    return *m_engine->singletonInstance<UiStyle*>(type);
}

QQuickItem* QmlHarness::load(const QUrl& url, const QVariantMap& properties, QSize size)
{
    QQmlComponent component(m_engine.get(), url);
    return create(component, properties, size);
}

QQuickItem* QmlHarness::loadSource(const QByteArray& qml, const QVariantMap& properties, QSize size)
{
    QQmlComponent component(m_engine.get());
    // The URL is the base for relative references in the source and the location shown in its
    // errors.
    component.setData(qml, QUrl(QStringLiteral("qrc:/harness/Inline.qml")));
    return create(component, properties, size);
}

QQuickItem* QmlHarness::create(QQmlComponent& component, const QVariantMap& properties, QSize size)
{
    // Creating from a component that failed to compile would crash.
    QObject* created = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    // Read after the creation attempt, so the list covers compile errors as well as errors from
    // creating the object.
    for (const QQmlError& error : component.errors())
        m_errors.append(error.toString());
    if (!created)
        qWarning().noquote() << "The view could not be created:" << m_errors.join(u'\n');
    return show(created, size);
}

QQuickItem* QmlHarness::show(QObject* created, QSize size)
{
    if (!created)
        return nullptr;
    if (auto* window = qobject_cast<QQuickWindow*>(created)) {
        m_window.reset(window);
        m_root = window->contentItem();
    } else if (auto* item = qobject_cast<QQuickItem*>(created)) {
        // An item root needs a window made for it. Setting the parent item is only visual
        // parenting and passes no ownership, which is why the destructor deletes such a root
        // itself.
        m_window = std::make_unique<QQuickWindow>();
        m_root = item;
        item->setParentItem(m_window->contentItem());
    } else {
        m_errors.append(QStringLiteral("the view's root is neither an item nor a window"));
        delete created;
        return nullptr;
    }
    // As the program's windows: the controls draw with the views' palette.
    ViewPalette::shared().applyTo(m_window.get());
    resize(size);
    m_window->show();
    // An exposure timeout is recorded as an error, but the root is still returned.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        m_errors.append(QStringLiteral("the window was never exposed"));
    settle();
    return m_root;
}

void QmlHarness::resize(QSize size)
{
    if (!m_window)
        return;
    m_window->resize(size);
    // An item does not follow its parent's size, so an item root is sized here; a window's content
    // item follows the window.
    if (m_root && m_root != m_window->contentItem())
        m_root->setSize(size);
    settle();
}

void QmlHarness::settle()
{
    settle(m_window.get());
}

// Events go first so that pending changes reach the items before the grab; the last pass delivers
// what polishing and drawing posted.
void QmlHarness::settle(QQuickWindow* window)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Grabbing polishes and lays out every item (repeatedly, until nothing is left to polish)
    // before it draws, whatever the render loop would have done by now.
    if (window && window->isExposed())
        (void)window->grabWindow();
    QCoreApplication::processEvents();
}

QQuickItem* QmlHarness::find(const QString& objectName) const
{
    return find(m_window.get(), objectName);
}

QQuickItem* QmlHarness::find(QQuickWindow* window, const QString& objectName)
{
    if (!window)
        return nullptr;
    QList<QQuickItem*> items;
    QSet<QObject*> seen;
    collect(window->contentItem(), items, seen);
    // The walk is depth first, so with duplicate names the first one reached wins. Hidden items
    // are found too.
    for (QQuickItem* item : std::as_const(items)) {
        if (item->objectName() == objectName)
            return item;
    }
    return nullptr;
}

void QmlHarness::click(QQuickItem* item, QPointF at)
{
    Q_ASSERT(item && m_window);
    // A negative x asks for the centre, whatever y is. An unscaled 80 by 20 item at scene position
    // (100, 50) is then clicked at (140, 60).
    const QPointF local = at.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : at;
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
    settle();
}

// Key events go to the item with active focus, so focus is taken first. Qt::Key uses the capital's
// code for letters: "a" is sent as key 65, Key_A, with the text "a" and no Shift.
void QmlHarness::type(QQuickItem* item, const QString& text)
{
    Q_ASSERT(item && m_window);
    item->forceActiveFocus();
    // QTest types into widgets only; a window gets its key events one character at a time.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, m_window.get(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    settle();
}

QString QmlHarness::text(const QQuickItem* item)
{
    return item ? item->property("text").toString() : QString();
}

bool QmlHarness::isShown(const QQuickItem* item)
{
    // isVisible() already accounts for hidden ancestors, whereas opacity is the item's own: one
    // inside a fully transparent parent still counts as shown.
    return item && item->isVisible() && item->opacity() > 0 && item->width() > 0 && item->height() > 0;
}

QRectF QmlHarness::sceneRect(const QQuickItem* item)
{
    // The item must not be null. For a rotated item this is the bounding box.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QString QmlHarness::artifactsFolder()
{
    // The environment variable comes first, then the folder compiled in, then one under the
    // system's temporary folder.
    QString folder = qEnvironmentVariable("QUELVAR_ARTIFACTS");
#ifdef QUELVAR_ARTIFACTS_DIR
    if (folder.isEmpty())
        folder = QStringLiteral(QUELVAR_ARTIFACTS_DIR);
#endif
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("quelvar-artifacts"));
    QDir().mkpath(folder);
    return folder;
}

QString QmlHarness::screenshot(const QString& name, const QQuickItem* item)
{
    if (!m_window)
        return {};
    settle();
    QImage image = m_window->grabWindow();
    if (item) {
        // The grab is in device pixels, item geometry in logical ones. At ratio 2 an item at (10,
        // 5) sized 30 by 20 is cut from (20, 10) at 60 by 40; fractional edges round outward.
        const qreal ratio = image.devicePixelRatio();
        const QRectF area = sceneRect(item);
        image = image.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
    }
    const QString path = QDir(artifactsFolder()).filePath(name + QStringLiteral(".png"));
    if (!image.save(path))
        return {};
    return path;
}

// The expected value is compared first, so a property that held it before the change passes as
// well; pick one that differs from the starting value.
QString QmlHarness::liveUpdateFault(QQuickItem* item, const char* property, const std::function<void()>& change,
                                    const QVariant& expected)
{
    if (!item)
        return QStringLiteral("no item");
    const QString name = item->objectName() + u'.' + QLatin1StringView(property);
    const QVariant before = item->property(property);
    change();
    // Only what the change itself posted runs; no other event reaches the view.
    QCoreApplication::sendPostedEvents();
    const QVariant after = item->property(property);
    if (after == expected)
        return {};
    if (after == before)
        return QStringLiteral("%1 stayed %2 after the change (expected %3)")
            .arg(name, before.toString(), expected.toString());
    return QStringLiteral("%1 became %2 (expected %3)").arg(name, after.toString(), expected.toString());
}

PseudoLocalization::PseudoLocalization()
{
    Localization::setPseudoLocalization(true);
}

PseudoLocalization::~PseudoLocalization()
{
    // Switches off unconditionally instead of restoring an earlier state, so an inner scope also
    // ends the outer one's effect.
    Localization::setPseudoLocalization(false);
}

} // namespace quelvar::test
