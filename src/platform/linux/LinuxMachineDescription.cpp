/*
 * Describes the machine by reading small text files under the root folder given at construction,
 * so another folder laid out like a system's root can stand in for the real one. Each of the three
 * lookups tries its sources in order of preference and returns nothing when none yields a usable
 * value. The list of facts calls all three and puts "?" for an absent one, so its rows and their
 * order stay the same. Nothing is cached: each call reads the files again.
 */
#include "platform/linux/LinuxMachineDescription.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

namespace quelvar {

namespace {

// The first line of a small text file, without trailing NULs and blanks; empty when unreadable.
QString firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The read is bounded, so a line longer than 256 bytes is cut short.
    QByteArray bytes = file.read(256);
    // Device-tree strings end in a NUL, which would otherwise stay in the text, since trimming
    // removes only white space.
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    const qsizetype newline = bytes.indexOf('\n');
    if (newline >= 0)
        bytes.truncate(newline);
    return QString::fromUtf8(bytes).trimmed();
}

// A value of os-release: shell-like, optionally in single or double quotes, with backslash escapes.
QString osReleaseValue(QStringView text)
{
    text = text.trimmed();
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        text = text.mid(1, text.size() - 2);
    QString value;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The backslash is dropped and the next character taken as it is, so a\"b gives a"b; a
        // backslash at the very end has nothing to escape and stays.
        if (text[i] == u'\\' && i + 1 < text.size())
            ++i;
        value += text[i];
    }
    return value;
}

// What firmware writes where its maker left a field unset.
bool isPlaceholder(const QString& text)
{
    static const QStringList placeholders{QStringLiteral("To be filled by O.E.M."), QStringLiteral("System Product Name"),
                                          QStringLiteral("System manufacturer"), QStringLiteral("System Version"),
                                          QStringLiteral("Default string"), QStringLiteral("Not Specified"),
                                          QStringLiteral("Not Applicable"), QStringLiteral("None"), QStringLiteral("Type1ProductConfigId")};
    return text.isEmpty() || placeholders.contains(text, Qt::CaseInsensitive);
}

} // namespace

LinuxMachineDescription::LinuxMachineDescription(QString root)
    : m_root(std::move(root))
{
}

QList<std::pair<QString, QString>> LinuxMachineDescription::facts() const
{
    const QString unknown = QStringLiteral("?");
    return {{QStringLiteral("Distribution"), distribution().value_or(unknown)},
            {QStringLiteral("Kernel"), kernel().value_or(unknown)},
            {QStringLiteral("Model"), hardwareModel().value_or(unknown)}};
}

std::optional<QString> LinuxMachineDescription::distribution() const
{
    const QDir root(m_root);
    // The paths have no leading slash: QDir::filePath returns an absolute path unchanged, which
    // would bypass the root.
    for (const char* path : {"etc/os-release", "usr/lib/os-release"}) {
        QFile file(root.filePath(QString::fromLatin1(path)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QHash<QString, QString> fields;
        // A real os-release is a few hundred bytes.
        for (const QByteArray& line : file.read(64 * 1024).split('\n')) {
            // Only the first "=" splits the line, so a value may hold more of them. A repeated key
            // keeps its last value.
            const qsizetype equals = line.indexOf('=');
            if (equals > 0 && !line.startsWith('#'))
                fields.insert(QString::fromUtf8(line.left(equals)).trimmed(), osReleaseValue(QString::fromUtf8(line.mid(equals + 1))));
        }
        if (const QString pretty = fields.value(QStringLiteral("PRETTY_NAME")); !pretty.isEmpty())
            return pretty;
        // An absent field reads as empty and trimming removes the spare space: NAME=Arch without
        // VERSION gives "Arch". With neither, the next file is tried.
        const QString named = (fields.value(QStringLiteral("NAME")) + u' ' + fields.value(QStringLiteral("VERSION"))).trimmed();
        if (!named.isEmpty())
            return named;
    }
    return std::nullopt;
}

std::optional<QString> LinuxMachineDescription::kernel() const
{
    const QDir root(m_root);
    const QString type = firstLine(root.filePath(QStringLiteral("proc/sys/kernel/ostype")));
    const QString release = firstLine(root.filePath(QStringLiteral("proc/sys/kernel/osrelease")));
    // The type alone says too little, whereas a release without a type is still returned.
    if (release.isEmpty())
        return std::nullopt;
    return type.isEmpty() ? release : type + u' ' + release;
}

std::optional<QString> LinuxMachineDescription::hardwareModel() const
{
    const QDir root(m_root);
    const auto dmi = [&root](const char* file) {
        const QString text = firstLine(root.filePath(QStringLiteral("sys/class/dmi/id/") + QLatin1String(file)));
        return isPlaceholder(text) ? QString() : text;
    };
    // Makers put the marketing name in the product's name or in its version (Lenovo); each part
    // once. A maker's name alone names no model.
    QStringList product;
    for (const QString& part : {dmi("product_name"), dmi("product_version")}) {
        // The name "20XW" and version "ThinkPad X1" are both kept; a version "20xw" would be
        // skipped as a repeat.
        if (!part.isEmpty() && !product.join(u' ').contains(part, Qt::CaseInsensitive))
            product.append(part);
    }
    if (!product.isEmpty()) {
        const QString vendor = dmi("sys_vendor");
        // "LENOVO" goes before "20XW", but "HP" is not put before "HP EliteBook".
        if (!vendor.isEmpty() && !product.constFirst().startsWith(vendor, Qt::CaseInsensitive))
            product.prepend(vendor);
        return product.join(u' ');
    }
    // Boards described by a device tree often have no DMI data, so this is asked last.
    const QString board = firstLine(root.filePath(QStringLiteral("proc/device-tree/model")));
    if (!board.isEmpty())
        return board;
    return std::nullopt;
}

} // namespace quelvar
