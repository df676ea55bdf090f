#include "support/TemporaryUserDefaults.h"

namespace quelvar::test {

TemporaryUserDefaults::TemporaryUserDefaults()
    : m_defaults(std::make_unique<UserDefaults>(filePath()))
{
}

QString TemporaryUserDefaults::filePath() const
{
    return m_folder.filePath(QStringLiteral("com.mirtel.app.json"));
}

UserDefaults& TemporaryUserDefaults::reopen()
{
    m_defaults.reset();
    m_defaults = std::make_unique<UserDefaults>(filePath());
    return *m_defaults;
}

} // namespace quelvar::test
