#pragma once

namespace quelvar::ProcessInfo {

// True when this process runs under the test harness: the environment holds a test configuration
// variable ("XCTestConfigurationFilePath") or QUELVAR_TEST_HOST, whatever its value. Start-up then skips what must not
// run inside tests.
bool isXCTestHost();

} // namespace quelvar::ProcessInfo
