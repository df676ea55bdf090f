#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace quelvar {

// The texts of one language: key → text, read from the string tables under
// "<table root>/<language code>/" (":/strings/<language code>/" in the program). A text may hold
// placeholders %1, %2, … for the arguments.
class StringTable {
public:
    StringTable() = default;
    StringTable(QString languageCode, QHash<QString, QString> texts);

    // The table of a language shipped with the program (the folder `languageCode` under `root`);
    // an empty, invalid table when there is none. All "*.strings" files of the language's folder,
    // one per area, make up one table.
    static StringTable load(const QString& languageCode, const QString& root);
    // Starts reading a language's table on a worker thread, so that the program's first `load` of
    // it (the same code and root) finds it read, once, instead of reading it on the main thread.
    // What the reading finds wrong is logged when the table is taken. Main thread only.
    static void readAhead(const QString& languageCode, const QString& root);
    // Lets go of a table read ahead and never taken (the program chose another language).
    static void forgetReadAhead();
    // Parses one table file: "key = text" per line; "#" starts a comment line; in the text, "\n"
    // is a line break and "\\" a backslash. Malformed lines are reported through `errors`.
    static QHash<QString, QString> parse(const QString& contents, QStringList* errors = nullptr);

    bool isValid() const { return !m_languageCode.isEmpty(); }
    const QString& languageCode() const { return m_languageCode; }
    const QHash<QString, QString>& texts() const { return m_texts; }
    const QString* find(const QString& key) const;

private:
    QString m_languageCode;
    QHash<QString, QString> m_texts;
};

} // namespace quelvar
