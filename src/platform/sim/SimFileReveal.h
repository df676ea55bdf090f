/*
 * Keeps the paths it is asked to reveal, in order and with repeats, and opens nothing.
 */
#pragma once

#include "platform/FileReveal.h"

#include <QStringList>

namespace quelvar {

class SimFileReveal final : public FileReveal {
public:
    void reveal(const QString& path) override { m_revealed.append(path); }

    const QStringList& revealed() const { return m_revealed; }

private:
    QStringList m_revealed;
};

} // namespace quelvar
