#pragma once
// Checks on written library and pack files that QJsonDocument cannot make once
// it has parsed them: the order of keys in each object as they stand in the text,
// and the PIN values.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace LibraryFileChecks {

// Walks JSON text and reports the first object whose keys are not in ascending
// order (UTF-16 order); empty when every object is sorted. Expects valid JSON.
class KeyOrderScanner
{
public:
    explicit KeyOrderScanner(const QByteArray &text) : m_text(text) {}

    QString firstUnsortedObject()
    {
        value();
        return m_problem;
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && QByteArrayView(" \t\r\n").contains(m_text.at(m_pos)))
            ++m_pos;
    }
    QString string()
    {
        const qsizetype start = ++m_pos; // after the opening quote
        while (m_pos < m_text.size() && m_text.at(m_pos) != '"')
            m_pos += m_text.at(m_pos) == '\\' ? 2 : 1;
        const QString s = QString::fromUtf8(m_text.mid(start, m_pos - start));
        ++m_pos;
        return s;
    }
    void value()
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            return;
        const char c = m_text.at(m_pos);
        if (c == '{') {
            ++m_pos;
            QString previous;
            bool first = true;
            for (;;) {
                skipBlanks();
                if (m_text.at(m_pos) == '}') {
                    ++m_pos;
                    return;
                }
                if (m_text.at(m_pos) == ',') {
                    ++m_pos;
                    continue;
                }
                const QString key = string();
                if (!first && !(previous < key) && m_problem.isEmpty())
                    m_problem = QStringLiteral("'%1' after '%2'").arg(key, previous);
                previous = key;
                first = false;
                skipBlanks();
                ++m_pos; // ':'
                value();
            }
        } else if (c == '[') {
            ++m_pos;
            for (;;) {
                skipBlanks();
                if (m_text.at(m_pos) == ']') {
                    ++m_pos;
                    return;
                }
                if (m_text.at(m_pos) == ',') {
                    ++m_pos;
                    continue;
                }
                value();
            }
        } else if (c == '"') {
            string();
        } else {
            while (m_pos < m_text.size() && !QByteArrayView(",]} \t\r\n").contains(m_text.at(m_pos)))
                ++m_pos;
        }
    }

    QByteArray m_text;
    qsizetype m_pos = 0;
    QString m_problem;
};

inline QString firstUnsortedObject(const QByteArray &text)
{
    return KeyOrderScanner(text).firstUnsortedObject();
}

// The "pinCode" values of every profile under "profiles".
inline QStringList pinValues(const QByteArray &text)
{
    QStringList pins;
    const QJsonArray profiles = QJsonDocument::fromJson(text).object().value(QStringLiteral("profiles")).toArray();
    for (const QJsonValue &p : profiles) {
        const QJsonValue pin = p.toObject().value(QStringLiteral("pinCode"));
        if (pin.isString())
            pins << pin.toString();
    }
    return pins;
}

// The text with every PIN value blanked, so a search for clear digits cannot hit
// an accidental match inside a salt or hash.
inline QByteArray withoutPinValues(QByteArray text)
{
    for (const QString &pin : pinValues(text))
        text.replace(pin.toUtf8(), QByteArray());
    return text;
}

} // namespace LibraryFileChecks
