#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quelvar {

// The two looks of the views and the measures that differ between them. The modern look has larger
// page titles, rounder cards with plain headings and a floating translucent sidebar; the classic
// look has smaller titles, upper-case grey card headings and a tinted sidebar closed by a divider.
// One flag selects the look: its start value is process-wide (`setDefaultModern`, chosen once at
// start-up or by a test before it loads a view), and each engine's instance can be switched live.
class UiStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool modern READ modern WRITE setModern NOTIFY modernChanged)
    Q_PROPERTY(int pageTitleSize READ pageTitleSize NOTIFY modernChanged)
    Q_PROPERTY(int cardRadius READ cardRadius NOTIFY modernChanged)
    Q_PROPERTY(int cardHeadingSize READ cardHeadingSize NOTIFY modernChanged)
    Q_PROPERTY(bool cardHeadingUppercase READ cardHeadingUppercase NOTIFY modernChanged)
    Q_PROPERTY(bool cardHeadingSecondary READ cardHeadingSecondary NOTIFY modernChanged)
    Q_PROPERTY(int cardHeadingIndent READ cardHeadingIndent NOTIFY modernChanged)
    Q_PROPERTY(bool translucentSidebar READ translucentSidebar NOTIFY modernChanged)
    Q_PROPERTY(int sidebarRadius READ sidebarRadius NOTIFY modernChanged)
    Q_PROPERTY(int sidebarInset READ sidebarInset NOTIFY modernChanged)
    Q_PROPERTY(int linkRadius READ linkRadius NOTIFY modernChanged)
    Q_PROPERTY(QColor selectedLinkFill READ selectedLinkFill NOTIFY selectedLinkFillChanged)
    Q_PROPERTY(qreal textScale READ textScale NOTIFY textScaleChanged)

public:
    explicit UiStyle(QObject* parent = nullptr);

    // The engine's instance, made on first use with the process-wide start value.
    static UiStyle* create(QQmlEngine* engine, QJSEngine* scriptEngine);
    static bool defaultModern();
    static void setDefaultModern(bool modern);

    bool modern() const { return m_modern; }
    void setModern(bool modern);

    int pageTitleSize() const { return m_modern ? 26 : 22; }
    int cardRadius() const { return m_modern ? 16 : 10; }
    int cardHeadingSize() const { return m_modern ? 13 : 11; }
    bool cardHeadingUppercase() const { return !m_modern; }
    bool cardHeadingSecondary() const { return !m_modern; }
    int cardHeadingIndent() const { return m_modern ? 6 : 0; }
    // Modern: a panel of its own, inset from the window's leading, top and bottom edges. Classic: a
    // tinted column against the edges, closed by a divider.
    bool translucentSidebar() const { return m_modern; }
    int sidebarRadius() const { return m_modern ? 18 : 0; }
    int sidebarInset() const { return m_modern ? 8 : 0; }
    int linkRadius() const { return m_modern ? 10 : 8; }
    QColor selectedLinkFill() const;

    // How much larger than the views were laid out for the desktop's font is: the texts the views
    // size themselves (`Math.round(12 * UiStyle.textScale)`) and the room kept for texts grow by it,
    // as the controls' own texts follow the font. Never below 1: a small desktop font leaves the
    // views' texts at their designed, readable sizes.
    qreal textScale() const { return m_textScale; }
    // The desktop font's height in pixels the views were laid out for (10 points).
    static constexpr qreal kDesignedFontPixels = 10.0 * 4 / 3;

Q_SIGNALS:
    void modernChanged();
    // The look or the palette changed.
    void selectedLinkFillChanged();
    void textScaleChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readFont();

    bool m_modern;
    qreal m_textScale = 1;
};

} // namespace quelvar
