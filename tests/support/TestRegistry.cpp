/*
 * Collects test classes during static initialization and runs them from main. Listing and running
 * both sort the registry by name first. The environment has to be prepared before the application
 * object is built, since Qt picks its platform then.
 */
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quelvar::test {

std::vector<RegisteredTest>& registeredTests()
{
    // Built on first use, so registrations in static initializers of other source files work in
    // whatever order those run.
    static std::vector<RegisteredTest> tests;
    return tests;
}

void prepareTestEnvironment()
{
    // Lives for the whole run; removed when the process ends normally.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quelvar-test-XXXXXX"));
    qputenv("QUELVAR_TEST_HOST", "1");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The XDG rules demand a runtime folder that only its owner can access, mode 0700.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // A platform chosen by the caller wins; offscreen is only the default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}

namespace {

void sortByName(std::vector<RegisteredTest>& tests)
{
    // Static initialization order across source files is unspecified; sorting makes the order
    // repeatable.
    std::sort(tests.begin(), tests.end(), [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
}

} // namespace

bool listRegisteredTestsIfAsked(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--list-classes") != 0)
        return false;
    auto& tests = registeredTests();
    sortByName(tests);
    for (const RegisteredTest& test : tests)
        std::printf("%s\n", test.name);
    return true;
}

int runRegisteredTests(int argc, char** argv)
{
    auto& tests = registeredTests();
    sortByName(tests);

    const char* only = nullptr;
    std::vector<char*> arguments(argv, argv + argc);
    if (argc > 1) {
        // A first argument that names no class stays in the list for Qt Test.
        const bool namesClass = std::any_of(tests.begin(), tests.end(), [&](const auto& t) { return std::strcmp(t.name, argv[1]) == 0; });
        if (namesClass) {
            only = argv[1];
            // Element 0, the program name, must stay, because qExec expects it there.
            arguments.erase(arguments.begin() + 1);
        }
    }

    int failures = 0;
    for (const RegisteredTest& test : tests) {
        if (only && std::strcmp(test.name, only) != 0)
            continue;
        std::unique_ptr<QObject> object = test.create();
        failures += QTest::qExec(object.get(), int(arguments.size()), arguments.data());
    }
    if (failures)
        std::fprintf(stderr, "%d test function(s) failed\n", failures);
    // Exit statuses keep only eight bits on Unix, so returning the count would turn 256 failures
    // into success.
    return failures == 0 ? 0 : 1;
}

} // namespace quelvar::test
