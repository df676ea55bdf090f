#pragma once

#include <QString>

#include <memory>

class QProcess;

namespace quelvar::test {

// A virtual X display of the test's own (Xvfb on the first free display number), for tests that
// need a real X server: a tray's properties, a program on the xcb platform. It ends with the
// object.
//
//     XvfbDisplay display;
//     QVERIFY2(display.isValid(), "no Xvfb");
//     environment.insert("DISPLAY", display.name());
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // False when Xvfb is missing or did not come up (the reason was printed with qWarning).
    bool isValid() const { return !m_name.isEmpty(); }
    // ":<number>", the value for DISPLAY.
    QString name() const { return m_name; }

private:
    std::unique_ptr<QProcess> m_server;
    QString m_name;
};

} // namespace quelvar::test
