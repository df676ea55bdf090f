/*
 * Picks localized texts about the sleep control from whether a grant must be installed and, for
 * the status alone, whether it is. Each call looks the text up again, so a caller has to ask anew
 * after a language change.
 */
#include "views/SleepControlWording.h"

#include "foundation/LocalizedText.h"

namespace quelvar::SleepControlWording {

QString status(bool installed, bool needsInstallation)
{
    // needsInstallation chooses the pair of texts and installed the one within it: with nothing to
    // install, installed false reads as unavailable rather than missing.
    if (needsInstallation)
        return installed ? L(QStringLiteral("settings.trusted_networks.davivuzadadu_status_installed"))
                         : L(QStringLiteral("settings.trusted_networks.davivuzadadu_status_missing"));
    return installed ? L(QStringLiteral("settings.trusted_networks.davivuzadadu_status_ready"))
                     : L(QStringLiteral("settings.trusted_networks.davivuzadadu_status_unavailable"));
}

QString explainer(bool needsInstallation)
{
    return needsInstallation ? L(QStringLiteral("settings.trusted_networks.davivuzadadu_explainer"))
                             : L(QStringLiteral("settings.trusted_networks.davivuzadadu_explainer_no_install"));
}

QString unavailableNote(bool needsInstallation)
{
    return needsInstallation ? L(QStringLiteral("settings.trusted_networks.honesty_note"))
                             : L(QStringLiteral("settings.trusted_networks.honesty_note_no_install"));
}

QString keepAwakeCaption(bool needsInstallation)
{
    return needsInstallation ? L(QStringLiteral("settings.keep_awake_lid_closed_note"))
                             : L(QStringLiteral("settings.keep_awake_lid_closed_note_no_install"));
}

} // namespace quelvar::SleepControlWording
