#pragma once

#include "platform/UrlOpener.h"

#include <QList>

namespace quelvar {

// Records every address it is asked to open.
class SimUrlOpener final : public UrlOpener {
public:
    bool openURL(const QUrl& url) override
    {
        m_opened.append(url);
        return m_succeeds;
    }

    const QList<QUrl>& opened() const { return m_opened; }
    void setSucceeds(bool succeeds) { m_succeeds = succeeds; }

private:
    QList<QUrl> m_opened;
    bool m_succeeds = true;
};

} // namespace quelvar
