#include "foundation/ProcessInfo.h"

#include <QtGlobal>

namespace quelvar::ProcessInfo {

bool isXCTestHost()
{
    return !qEnvironmentVariableIsEmpty("XCTestConfigurationFilePath") || !qEnvironmentVariableIsEmpty("QUELVAR_TEST_HOST");
}

} // namespace quelvar::ProcessInfo
