#pragma once

#include <QHash>
#include <QRgb>

namespace quelvar::test {

// The colour counted most often; what a region of a screenshot mostly shows.
inline QRgb mostFrequent(const QHash<QRgb, int>& counts)
{
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return best;
}

} // namespace quelvar::test
