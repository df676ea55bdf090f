#include "support/TestRegistry.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    quelvar::test::prepareTestEnvironment();
    QGuiApplication app(argc, argv);
    return quelvar::test::runRegisteredTests(argc, argv);
}
