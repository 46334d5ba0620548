#pragma once
// A reader of XMLTV documents in UTF-8, several times faster than QXmlStreamReader
// because it works on the bytes and makes UTF-16 text only of what the guide keeps.
// Internal to XMLTVGuide.cpp.
//
// It reads only what it can read exactly as QXmlStreamReader does (with the
// guide's entity resolver, which leaves out references to undeclared entities):
// well-formed UTF-8 XML 1.0 with ASCII names without colons, the five predefined
// entities, character references and references to entities with ASCII names
// (never declared, since a document type declaration with an internal subset is
// not read: such a reference is left out and told to the sink), comments, CDATA
// sections, processing instructions, and a document type declaration without an
// internal subset. Anything else (another encoding, an internal subset, a
// malformed or cut-off spot, a byte that is not UTF-8, a character XML does not
// allow) makes it give up; the caller then drops what it was told and reads the
// bytes again repaired, or the document with QXmlStreamReader, so the guide comes
// out the same either way. What follows the root element's end is not read.

#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

namespace XMLTVFastReader {

// The elements a guide looks at (names compared in any ASCII letter case).
enum class Element { other, channel, displayName, programme, title, desc };

// The attributes a guide looks at, each only on its element: "id" of a channel;
// "channel", "start" and "stop" of a programme; "lang" of a title or desc.
// Views are valid during the call only.
struct Attributes
{
    std::optional<QStringView> id;
    std::optional<QStringView> channel;
    std::optional<QStringView> start;
    std::optional<QStringView> stop;
    QStringView lang;
};

class Sink
{
public:
    virtual ~Sink() = default;
    virtual void startElement(Element element, const Attributes &attributes) = 0;
    // Whether character data at this point are kept (so worth decoding).
    virtual bool wantsText() const = 0;
    virtual void text(QStringView text) = 0;
    // False to stop reading.
    virtual bool endElement(Element element) = 0;
    // A reference to an entity the document does not declare, left out.
    virtual void undefinedEntity() = 0;
};

// Where a piece of bytes stands in its document: the whole of it, or one of the
// fragments cut just before a child of the root (see XMLTVGuide.cpp).
enum class Piece { whole, first, middle, last };

enum class Outcome {
    clean, // read to the end as QXmlStreamReader would
    stopped, // the sink asked to stop
    unsupported, // left to QXmlStreamReader: drop what the sink was told
};

// `rootName`: for middle and last pieces, the name of the root element they sit in.
// `unread`, when given, is set to the offset where the bytes after the root
// element's end start that are not white space, comments or processing
// instructions (what QXmlStreamReader calls extra content, and the guide ignores),
// or to the size of the bytes when there are none.
Outcome read(std::string_view bytes, Piece piece, std::string_view rootName, Sink &sink, size_t *unread = nullptr);

} // namespace XMLTVFastReader
