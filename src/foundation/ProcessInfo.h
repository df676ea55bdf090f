#pragma once

namespace quelvar::ProcessInfo {

// True when this process runs under the test harness: the environment names a test configuration
// ("XCTestConfigurationFilePath") or sets QUELVAR_TEST_HOST. Start-up then skips what must not
// run inside tests.
bool isXCTestHost();

} // namespace quelvar::ProcessInfo
