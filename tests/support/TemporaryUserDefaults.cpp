/*
 * Builds a settings object on a file in a temporary folder.
 */
#include "support/TemporaryUserDefaults.h"

namespace quelvar::test {

TemporaryUserDefaults::TemporaryUserDefaults(UserDefaults::FileWriter writer)
    : m_writer(std::move(writer))
    , m_defaults(std::make_unique<UserDefaults>(filePath(), m_writer))
{
}

QString TemporaryUserDefaults::filePath() const
{
    return m_folder.filePath(QStringLiteral("com.mirtel.app.json"));
}

UserDefaults& TemporaryUserDefaults::reopen()
{
    // Destroyed first on purpose: a plain assignment would construct the new object before the old
    // one's destructor ran.
    m_defaults.reset();
    m_defaults = std::make_unique<UserDefaults>(filePath(), m_writer);
    return *m_defaults;
}

} // namespace quelvar::test
