#pragma once
// A read-only device in front of a guide's bytes that reads bytes that are not
// UTF-8 as U+FFFD. An XML reader stops at the first invalid byte and drops what
// it had decoded around it, so one stray byte of another encoding would cost the
// whole guide, or the programmes before it; here it costs one character.
// Internal to the parsers.
//
// Only a document in UTF-8 is repaired: one that starts with a UTF-16 or UTF-32
// byte-order mark or with zero bytes, or whose XML declaration names another
// encoding, passes through unchanged for its reader to decode. Each byte that
// does not start a well-formed UTF-8 sequence (a stray byte, an overlong form, a
// surrogate, a cut sequence) becomes U+FFFD; a run of such bytes next to each
// other is one damaged place.
//
// Threading: one reader at a time. The source must be open for reading and
// outlive this device; it is not owned. A read error of the source (-1) is passed
// on once the bytes before it have been read.

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

#include <optional>

class TVUtf8RepairDevice : public QIODevice
{
public:
    explicit TVUtf8RepairDevice(QIODevice *source);

    // Damaged places in the bytes read through so far (none when passing through).
    qsizetype damagedPlaces() const { return m_places; }
    bool isSequential() const override { return true; }

    // Whether a document that starts with these bytes is read as UTF-8 (see
    // above); nullopt while the bytes end before that can be told and more may come.
    static std::optional<bool> isUTF8Document(QByteArrayView start, bool complete);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    enum class Mode { undecided, repair, passThrough };

    // Reads more of the source into m_in; at its end (or on a failure) sets
    // m_sourceEnded (and m_sourceFailed).
    void readSource(qint64 size);
    // Turns the bytes of m_in into repaired bytes in m_out, keeping back a cut
    // sequence at its end while more may come.
    void repair();

    QIODevice *m_source;
    Mode m_mode = Mode::undecided;
    QByteArray m_in; // source bytes not handled yet
    QByteArray m_out; // repaired bytes not handed out yet
    qsizetype m_outOffset = 0;
    bool m_sourceEnded = false;
    bool m_sourceFailed = false;
    bool m_inDamagedRun = false;
    qsizetype m_places = 0;
};
