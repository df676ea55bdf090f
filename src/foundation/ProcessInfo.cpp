#include "foundation/ProcessInfo.h"

#include <QtGlobal>

namespace quelvar::ProcessInfo {

bool isXCTestHost()
{
    // Present counts, whatever the value: the harness may set the variable to an empty text.
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath") || qEnvironmentVariableIsSet("QUELVAR_TEST_HOST");
}

} // namespace quelvar::ProcessInfo
