/*
 * Runs the registered tests under QApplication, which widgets require; a listing request returns
 * before it is created.
 */
#include "support/TestRegistry.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (quelvar::test::listRegisteredTestsIfAsked(argc, argv))
        return 0;
    quelvar::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    return quelvar::test::runRegisteredTests(argc, argv);
}
