#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>

class QQuickItem;
class QQuickWindow;

namespace quelvar {

class PanelAppearance;

// The one source of every colour the views draw with. The controls' palette (the Qt Quick
// Controls' own, which the Fusion style otherwise keeps light whatever the desktop) and the colours
// the views pick themselves (TourStyle) both come from here, so text and what lies behind it always
// belong to the same look. It follows the application's palette as it changes (a platform theme,
// qt6ct) and the desktop's dark or light preference (the portal's colour scheme): where that
// preference disagrees with the application's palette, a palette of the preferred shade stands in.
// The inks a view puts on the window or a card (dimmed text, the accent as text, warning, success,
// destructive, the focus ring) are made to read on both: at least 4.5:1 for text. Main thread only.
class ViewPalette final : public QObject {
    Q_OBJECT
public:
    enum class Preference { none, dark, light };

    static ViewPalette& shared();

    QPalette palette() const { return m_palette; }
    bool isDark() const { return m_dark; }

    // The desktop's preference; none leaves the application's palette in force.
    void setDesktopPreference(Preference preference);
    Preference desktopPreference() const { return m_preference; }
    // Takes the desktop's preference from `appearance` (its reading's `desktop`), now and as it
    // changes, instead of from any source followed before; null follows none and states none.
    void follow(const PanelAppearance* appearance);

    QColor window() const { return m_palette.color(QPalette::Active, QPalette::Window); }
    QColor card() const { return m_palette.color(QPalette::Active, QPalette::Base); }
    QColor text() const { return m_palette.color(QPalette::Active, QPalette::WindowText); }
    QColor secondary() const { return m_secondary; }
    QColor separator() const { return m_separator; }
    // The outline of a control (a field, a picker, a button, a box to tick, a switch): at least
    // 3:1 against the window and cards it stands on, so its edge shows in either look.
    QColor controlBorder() const { return m_controlBorder; }
    QColor accentInk() const { return m_accentInk; }
    QColor warning() const { return m_warning; }
    QColor success() const { return m_success; }
    QColor destructive() const { return m_destructive; }

    // Gives `window` (and so every item and popup in it) the controls' palette, now and whenever
    // the palette changes.
    void applyTo(QQuickWindow* window);

    // The palettes that stand in for a desktop preference the application's palette does not follow.
    static QPalette darkPalette();
    static QPalette lightPalette();
    // `ink` made lighter or darker until it reads at `ratio`:1 on every colour of `behind`.
    static QColor readableOn(const QColor& ink, const QList<QColor>& behind, double ratio);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ViewPalette();
    void update();
    void makeControlsReadable();
    // Gives `owner`'s palette (a window's, an item's or a popup's) the colours of this one.
    void paint(QObject* owner) const;
    void paintPopups(QQuickItem* overlay) const;
    static QColor drawnButtonTop(const QColor& button);

    Preference m_preference = Preference::none;
    QMetaObject::Connection m_following;
    QPalette m_palette;
    bool m_dark = false;
    QColor m_secondary;
    QColor m_separator;
    QColor m_controlBorder;
    QColor m_accentInk;
    QColor m_warning;
    QColor m_success;
    QColor m_destructive;
};

} // namespace quelvar
