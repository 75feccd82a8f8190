#pragma once

#include "record_store/UnitXML.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Shared by the record store tests: fixture paths and whole-store comparisons.
namespace StoreTesting {

inline QString fixture(const QString& name)
{
    return QStringLiteral(QUORVEL_TEST_DATA) + u'/' + name;
}

// Every record as one line, so that two stores compare in one QCOMPARE with a readable difference.
inline QStringList snapshot(const TOperateXML& store)
{
    QStringList lines;
    for (int i = 0; i < store.Records().Count(); ++i) {
        const TXMLRecord& r = store.Records().Items(i);
        lines << QStringLiteral("%1|%2|%3|%4").arg(r.Name, r.Description, r.Value).arg(r.LengthLimit);
    }
    return lines;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace StoreTesting
