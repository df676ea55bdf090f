/*
 * Lists the classes without creating an application, or prepares the environment before
 * QGuiApplication and runs them.
 */
#include "support/TestRegistry.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    if (quelvar::test::listRegisteredTestsIfAsked(argc, argv))
        return 0;
    quelvar::test::prepareTestEnvironment();
    QGuiApplication app(argc, argv);
    return quelvar::test::runRegisteredTests(argc, argv);
}
