#include "support/TestRegistry.h"

#include <QApplication>

int main(int argc, char** argv)
{
    quelvar::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    return quelvar::test::runRegisteredTests(argc, argv);
}
