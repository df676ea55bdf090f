#pragma once

#include <QFile>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <utility>

namespace quelvar::test {

// While it lives, the view named `fileName` ("SettingsWindow.qml") fails on `engine` the way a
// broken build would: its file is missing, it holds a QML error, or its root is no window. An
// engine keeps what it once loaded, so it must not have loaded that view before.
class BrokenView final : public QQmlAbstractUrlInterceptor {
public:
    enum class Fault { missingFile, qmlError, notAWindow };

    BrokenView(QQmlEngine& engine, QString fileName, Fault fault)
        : m_engine(engine)
        , m_fileName(std::move(fileName))
    {
        switch (fault) {
        case Fault::missingFile:
            m_target = QUrl(QStringLiteral("qrc:/qt/qml/Quelvar/Missing.qml"));
            break;
        case Fault::qmlError:
            m_target = write("import QtQuick\nWindow { noSuchProperty: 1 }\n");
            break;
        case Fault::notAWindow:
            m_target = write("import QtQuick\nItem {}\n");
            break;
        }
        m_engine.addUrlInterceptor(this);
    }
    ~BrokenView() override { m_engine.removeUrlInterceptor(this); }

    // The rows of a test's table, one per fault, in a column "fault".
    static void addFaultRows()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("missing file") << Fault::missingFile;
        QTest::newRow("QML error") << Fault::qmlError;
        QTest::newRow("no window") << Fault::notAWindow;
    }
    BrokenView(const BrokenView&) = delete;
    BrokenView& operator=(const BrokenView&) = delete;

    QUrl intercept(const QUrl& url, DataType type) override
    {
        return type == QmlFile && url.fileName() == m_fileName ? m_target : url;
    }

private:
    QUrl write(const QByteArray& source)
    {
        QFile file(m_folder.filePath(QStringLiteral("Broken.qml")));
        file.open(QIODevice::WriteOnly);
        file.write(source);
        return QUrl::fromLocalFile(file.fileName());
    }

    QQmlEngine& m_engine;
    QString m_fileName;
    QTemporaryDir m_folder;
    QUrl m_target;
};

} // namespace quelvar::test
