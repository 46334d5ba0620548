#pragma once
// The byte pattern the test helper writes: decimal line numbers "0\n1\n2\n..."
// cut at `count` bytes. It never repeats, so a tail taken at the wrong offset
// cannot match by accident.

#include <QByteArray>

inline QByteArray processTestPattern(qsizetype count)
{
    QByteArray bytes;
    bytes.reserve(count + 16);
    for (qint64 line = 0; bytes.size() < count; ++line) {
        bytes.append(QByteArray::number(line));
        bytes.append('\n');
    }
    bytes.truncate(count);
    return bytes;
}
