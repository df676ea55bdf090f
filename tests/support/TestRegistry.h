#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace quelvar::test {

// Every test class of an executable registers itself here; the shared main runs them in turn.
struct RegisteredTest {
    const char* name;
    std::function<std::unique_ptr<QObject>()> create;
};

std::vector<RegisteredTest>& registeredTests();

struct TestRegistration {
    TestRegistration(const char* name, std::function<std::unique_ptr<QObject>()> create)
    {
        registeredTests().push_back({name, std::move(create)});
    }
};

// Runs every registered class, or only the one named by the first argument; the remaining
// arguments go to Qt Test (e.g. `foundation_tests UserDefaultsTest readsWrongTypeAsAbsent -v2`).
int runRegisteredTests(int argc, char** argv);

// `<area>_tests --list-classes` prints the registered class names, one a line, and does nothing
// else; the build reads the list to give CTest one test per class. True when it was asked for.
bool listRegisteredTestsIfAsked(int argc, char** argv);

// Prepares the process before the application object exists: marks it as a test host and points
// the configuration and state folders at a temporary folder, so no test touches the user's files.
void prepareTestEnvironment();

} // namespace quelvar::test

#define QUELVAR_TEST(Class)                                                                                      \
    static const ::quelvar::test::TestRegistration quelvarTestRegistration_##Class(#Class, [] {                 \
        return std::unique_ptr<QObject>(new Class);                                                               \
    })
