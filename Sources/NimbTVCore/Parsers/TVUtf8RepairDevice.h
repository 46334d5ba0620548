#pragma once
// A read-only device in front of a guide's bytes that reads bytes that are not
// UTF-8, and characters XML does not allow, as U+FFFD. An XML reader stops at the
// first invalid byte or character and drops what it had decoded around it, so one
// stray byte of another encoding, or one control character in a title, would
// cost the whole guide, or the programmes after it; here it costs one character.
// Internal to the parsers.
//
// Only a document in UTF-8 is repaired: one that starts with a UTF-16 or UTF-32
// byte-order mark or with zero bytes, or whose XML declaration names another
// encoding, passes through unchanged for its reader to decode. Each byte that
// does not start a well-formed UTF-8 sequence (a stray byte, an overlong form, a
// surrogate, a cut sequence) becomes U+FFFD; a run of such bytes next to each
// other is one damaged place. Each character XML does not allow (the C0 controls
// other than tab, line feed and carriage return; U+FFFE and U+FFFF) becomes
// U+FFFD too, and is counted on its own. repairBytes() applies the same repair
// to bytes in memory.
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

    // What a repair met.
    struct Repairs
    {
        qsizetype damagedPlaces = 0; // runs of bytes that are not UTF-8
        qsizetype controlCharacters = 0; // characters XML does not allow
        bool inDamagedRun = false; // the bytes so far end in such a run

        bool any() const { return damagedPlaces > 0 || controlCharacters > 0; }
    };

    // Damaged places in the bytes read through so far (none when passing through).
    qsizetype damagedPlaces() const { return m_repairs.damagedPlaces; }
    // Characters XML does not allow in the bytes read through so far.
    qsizetype controlCharacters() const { return m_repairs.controlCharacters; }
    bool isSequential() const override { return true; }

    // Whether a document that starts with these bytes is read as UTF-8 (see
    // above); nullopt while the bytes end before that can be told and more may come.
    static std::optional<bool> isUTF8Document(QByteArrayView start, bool complete);

    // The bytes of a UTF-8 document, whole or from where `repairs` left off,
    // repaired into `out` (appended); `repairs` counts what was repaired. With
    // `complete` false a sequence cut by the end of the bytes is left for the
    // next call. Returns how many bytes were taken. Bytes that need no repair are
    // copied in runs, so a clean stretch costs one scan and one copy.
    static qsizetype repairBytes(QByteArrayView bytes, bool complete, QByteArray &out, Repairs &repairs);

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
    Repairs m_repairs;
};
