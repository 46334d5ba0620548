/*
 * Reads an XMLTV guide held in memory in one forward pass and tells a Sink of its elements,
 * attributes and text. read() makes a Reader, whose run() handles the prologue where the piece has
 * one, then alternates between text() and one piece of markup until the root closes, the piece
 * ends or the sink asks to stop. The parsing methods share the cursor m_p and move it past what
 * they accept. Up to the end of the root, a failure in one of them makes the outcome unsupported,
 * which leaves the input to a more general reader; what the sink was told before that is not taken
 * back.
 */
#include "XMLTVFastReader.h"

#include "TVUtf8.h"

#include <array>
#include <cstring>
#include <vector>

namespace XMLTVFastReader {

namespace {

using Bytes = std::string_view;

// Bytes of character data that need no second look: printable ASCII other than
// '<', '&' and ']' (which may start "]]>").
constexpr std::array<bool, 256> plainTextBytes()
{
    // Tab, line feed and carriage return stay false because their handling depends on the place,
    // bytes past ASCII because they need decoding, and other controls so that they reach
    // codePoint() and are refused.
    std::array<bool, 256> table {};
    for (int c = 0x20; c < 0x80; ++c)
        table[size_t(c)] = c != '<' && c != '&' && c != ']';
    return table;
}
constexpr std::array<bool, 256> kPlainText = plainTextBytes();

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

using TVUtf8::equalsAsciiNoCase;

// Letter case is ignored here but not in endTag(): <Title> counts as a title, yet </title> does
// not close it.
Element classify(Bytes name)
{
    if (equalsAsciiNoCase(name, "programme"))
        return Element::programme;
    if (equalsAsciiNoCase(name, "title"))
        return Element::title;
    if (equalsAsciiNoCase(name, "desc"))
        return Element::desc;
    if (equalsAsciiNoCase(name, "channel"))
        return Element::channel;
    if (equalsAsciiNoCase(name, "display-name"))
        return Element::displayName;
    return Element::other;
}

// A character XML allows, given as a code point.
bool isXMLChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

class Reader
{
public:
    Reader(Bytes bytes, Sink &sink)
        : m_p(bytes.data())
        , m_end(bytes.data() + bytes.size())
        , m_sink(sink)
    { }

    // `unread` receives an offset from the start of the bytes, where reading ended. It is preset
    // to the full size, and epilogue() alone lowers it, when something it cannot read follows the
    // root.
    Outcome run(Piece piece, Bytes rootName, size_t *unread)
    {
        const char *const start = m_p;
        if (unread)
            *unread = size_t(m_end - start);
        if (piece == Piece::whole || piece == Piece::first) {
            if (!prologue() || !startTag())
                return Outcome::unsupported;
            if (m_stack.empty()) { // an empty root element: nothing for later pieces to sit in
                if (piece != Piece::whole)
                    return Outcome::unsupported;
                epilogue(start, unread);
                return Outcome::clean;
            }
        } else {
            // A middle or last piece starts inside the root, whose start tag was in an earlier
            // piece. Its name goes on the stack as if just read, so that the closing tag in the
            // last piece finds its match; it must be spelled as in the document.
            m_stack.push_back(rootName);
        }
        while (!m_stopped) {
            // text() leaves m_p at a '<' or at the end, which the markup tests below rely on.
            if (!text())
                return Outcome::unsupported;
            if (m_p == m_end) {
                // Only a first or middle piece may end inside the root, and only there.
                const bool open = piece == Piece::first || piece == Piece::middle;
                // A stack of one means that just the root is open. A first piece cut after
                // "<programme><title>Ne" still has three names on it and is refused, as is a whole
                // document that ends before its root closes.
                return open && m_stack.size() == 1 ? Outcome::clean : Outcome::unsupported;
            }
            bool ok = false;
            // The order matters: comments and CDATA must be tried before the bare "<!", which
            // refuses other declarations, and startTag() comes last because it takes whatever is
            // left after '<'.
            if (startsWith("</")) {
                ok = endTag();
                if (ok && m_stack.empty())
                    break;
            } else if (startsWith("<!--")) {
                ok = comment();
            } else if (startsWith("<![CDATA[")) {
                ok = cdata();
            } else if (startsWith("<?")) {
                ok = processingInstruction();
            } else if (startsWith("<!")) {
                ok = false;
            } else {
                ok = startTag();
            }
            if (!ok)
                return Outcome::unsupported;
        }
        if (m_stopped)
            return Outcome::stopped;
        if (piece == Piece::first || piece == Piece::middle)
            return Outcome::unsupported; // the root closed before the cut
        epilogue(start, unread);
        return Outcome::clean;
    }

private:
    bool startsWith(Bytes literal) const
    {
        // The length is compared first so that memcmp() does not read past m_end.
        return size_t(m_end - m_p) >= literal.size() && std::memcmp(m_p, literal.data(), literal.size()) == 0;
    }

    bool skipSpace()
    {
        // The result tells whether there was any white space, for the places where XML requires
        // some.
        const char *const from = m_p;
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
        return m_p != from;
    }

    // An ASCII name without colons; anything else is left to the general reader.
    bool name(Bytes &out)
    {
        const char *const from = m_p;
        if (m_p == m_end || !isNameStart(*m_p))
            return false;
        ++m_p;
        while (m_p < m_end && isNameChar(*m_p))
            ++m_p;
        // Without this check "tv:title" would be taken as "tv", and a name with an accented letter
        // would be cut at that letter.
        if (m_p < m_end && (*m_p == ':' || static_cast<unsigned char>(*m_p) >= 0x80))
            return false;
        out = Bytes(from, size_t(m_p - from));
        return true;
    }

    // Characters that XML allows, in valid UTF-8 (comments, CDATA, PIs, literals).
    static bool allowedText(Bytes text)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(text.data());
        const unsigned char *const end = p + text.size();
        while (p < end) {
            // Printable ASCII skips the decoder; tabs, line ends, other controls and bytes past
            // ASCII go through it and isXMLChar().
            if (*p >= 0x20 && *p < 0x80) {
                ++p;
                continue;
            }
            char32_t c = 0;
            const int length = TVUtf8::sequenceAt(p, end, c);
            if (length == 0 || !isXMLChar(c))
                return false;
            p += length;
        }
        return true;
    }

    // "&...;" at m_p: one of the five predefined entities or a character reference.
    bool entity(QString *out)
    {
        // The limit keeps a stray '&' from searching the rest of the document. It counts the '&'
        // and the ';', so up to 46 characters fit between them.
        const size_t left = std::min<size_t>(size_t(m_end - m_p), 48);
        const char *semicolon = static_cast<const char *>(std::memchr(m_p, ';', left));
        if (!semicolon)
            return false;
        const Bytes reference(m_p + 1, size_t(semicolon - m_p - 1));
        char32_t c = 0;
        if (reference == "lt") {
            c = '<';
        } else if (reference == "gt") {
            c = '>';
        } else if (reference == "amp") {
            c = '&';
        } else if (reference == "quot") {
            c = '"';
        } else if (reference == "apos") {
            c = '\'';
        } else if (reference.size() >= 2 && reference[0] == '#') {
            // Just the small "x" marks hexadecimal, as in XML; "&#X41;" is read as decimal and
            // fails at the "X".
            const bool hex = reference[1] == 'x';
            const Bytes digits = reference.substr(hex ? 2 : 1);
            if (digits.empty())
                return false;
            quint64 value = 0;
            for (const char d : digits) {
                int digit = -1;
                if (d >= '0' && d <= '9')
                    digit = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    digit = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    digit = d - 'A' + 10;
                if (digit < 0)
                    return false;
                // For "&#xE9;" the value goes from 14 to 14 * 16 + 9 = 233, which is U+00E9.
                // Testing the limit after each digit keeps a long row of digits from overflowing.
                value = value * (hex ? 16 : 10) + quint64(digit);
                if (value > 0x10FFFF)
                    return false;
            }
            c = char32_t(value);
            // A reference may not bring in what XML bars as a plain character: "&#0;" and
            // surrogates such as "&#xD800;" are refused.
            if (!isXMLChar(c))
                return false;
        } else {
            // No entity is declared in a document read here: a reference to one
            // with a name is left out, as the guide's resolver does.
            if (reference.empty() || !isNameStart(reference[0]))
                return false;
            for (const char n : reference) {
                if (!isNameChar(n))
                    return false;
            }
            // The sink hears of this even when the text itself is being skipped; nothing is added
            // to `out`.
            m_sink.undefinedEntity();
            m_p = semicolon + 1;
            return true;
        }
        // The character goes straight to the output and is not parsed again, so "&amp;lt;" gives
        // the text "&lt;" and not '<'.
        if (out)
            TVUtf8::appendCodePoint(*out, c);
        m_p = semicolon + 1;
        return true;
    }

    // The character at m_p, past ASCII: valid UTF-8 of a character XML allows,
    // appended to `out` when given.
    bool codePoint(QString *out)
    {
        char32_t c = 0;
        const int length = TVUtf8::sequenceAt(
            reinterpret_cast<const unsigned char *>(m_p), reinterpret_cast<const unsigned char *>(m_end), c);
        // ASCII controls such as 0x01 arrive here too, and isXMLChar() turns them down.
        if (length == 0 || !isXMLChar(c))
            return false;
        if (out)
            TVUtf8::appendCodePoint(*out, c);
        m_p += length;
        return true;
    }

    // Character data up to the next '<' or the end, told to the sink when it keeps
    // them: entities resolved, CR LF and lone CR read as LF.
    bool text()
    {
        // Asked once for the whole stretch. Unwanted text is still checked in full, so whether a
        // document is accepted does not depend on what the sink keeps.
        const bool keep = m_sink.wantsText();
        if (keep)
            m_text.truncate(0);
        while (m_p < m_end) {
            const char *const run = m_p;
            while (m_p < m_end && kPlainText[static_cast<unsigned char>(*m_p)])
                ++m_p;
            // The run is pure ASCII, so a Latin-1 view gives the right characters without UTF-8
            // decoding.
            if (keep && m_p > run)
                m_text.append(QLatin1StringView(run, m_p - run));
            if (m_p == m_end)
                break;
            const char c = *m_p;
            if (c == '<')
                break;
            if (c == '&') {
                if (!entity(keep ? &m_text : nullptr))
                    return false;
                continue;
            }
            if (c == ']') {
                // XML bars "]]>" in character data; other brackets, as in "a]]b", are ordinary
                // text.
                if (startsWith("]]>"))
                    return false;
                if (keep)
                    m_text.append(u']');
                ++m_p;
                continue;
            }
            // "a\r\nb" becomes "a\nb". A carriage return written as "&#13;" goes through entity()
            // instead and is kept.
            if (c == '\r') {
                if (keep)
                    m_text.append(u'\n');
                ++m_p;
                if (m_p < m_end && *m_p == '\n')
                    ++m_p;
                continue;
            }
            if (c == '\t' || c == '\n') {
                if (keep)
                    m_text.append(QChar(c));
                ++m_p;
                continue;
            }
            if (!codePoint(keep ? &m_text : nullptr))
                return false;
        }
        // One call covers one stretch between markup, so a title such as "a<!-- x -->b" reaches
        // the sink as two texts that it has to join.
        if (keep && !m_text.isEmpty())
            m_sink.text(m_text);
        return true;
    }

    bool comment()
    {
        m_p += 4;
        const Bytes rest(m_p, size_t(m_end - m_p));
        // XML allows no "--" inside a comment, so the first one found must belong to "-->"; "<!--
        // a -- b -->" is refused.
        const size_t dashes = rest.find("--");
        if (dashes == Bytes::npos || dashes + 2 >= rest.size() || rest[dashes + 2] != '>')
            return false;
        if (!allowedText(rest.substr(0, dashes)))
            return false;
        m_p += dashes + 3;
        return true;
    }

    bool cdata()
    {
        m_p += 9;
        const Bytes rest(m_p, size_t(m_end - m_p));
        const size_t close = rest.find("]]>");
        if (close == Bytes::npos)
            return false;
        const Bytes content = rest.substr(0, close);
        if (!allowedText(content))
            return false;
        // References are not resolved in CDATA: "&amp;" stays five characters. Line ends are still
        // normalised as in text().
        if (m_sink.wantsText() && !content.empty()) {
            m_text.truncate(0);
            for (size_t i = 0; i < content.size(); ++i) {
                const char c = content[i];
                if (c == '\r') {
                    m_text.append(u'\n');
                    if (i + 1 < content.size() && content[i + 1] == '\n')
                        ++i;
                } else if (static_cast<unsigned char>(c) < 0x80) {
                    m_text.append(QChar(c));
                } else {
                    const size_t from = i;
                    // The whole run of bytes past ASCII is decoded at once. allowedText() has
                    // found the content valid, so the run cannot start or end in the middle of a
                    // sequence.
                    while (i + 1 < content.size() && static_cast<unsigned char>(content[i + 1]) >= 0x80)
                        ++i;
                    m_text.append(QString::fromUtf8(content.data() + from, qsizetype(i + 1 - from)));
                }
            }
            m_sink.text(m_text);
        }
        m_p += close + 3;
        return true;
    }

    bool processingInstruction()
    {
        m_p += 2;
        Bytes target;
        // An XML declaration may stand only at the very start, where declaration() reads it, so
        // the target "xml" is refused here. "xml-stylesheet" is a different name and passes.
        if (!name(target) || equalsAsciiNoCase(target, "xml"))
            return false;
        const Bytes rest(m_p, size_t(m_end - m_p));
        const size_t close = rest.find("?>");
        // The target must be followed by white space or directly by "?>": "<?a?>" has close at 0
        // and passes, "<?a+b?>" does not.
        if (close == Bytes::npos || (close > 0 && !isSpace(rest[0])) || !allowedText(rest.substr(0, close)))
            return false;
        m_p += close + 2;
        return true;
    }

    // A quoted value; `out`, when given, receives it with entities resolved and
    // white space read as spaces (CR LF as one), as XML reads attribute values.
    bool quoted(QString *out)
    {
        if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
            return false;
        const char quote = *m_p++;
        if (out)
            out->truncate(0);
        while (m_p < m_end) {
            const char *const run = m_p;
            // Both quotes are plain bytes in the table, so the closing one has to be tested on its
            // own; the other kind may stand inside the value.
            while (m_p < m_end && *m_p != quote && kPlainText[static_cast<unsigned char>(*m_p)])
                ++m_p;
            if (out && m_p > run)
                out->append(QLatin1StringView(run, m_p - run));
            if (m_p == m_end)
                return false;
            const char c = *m_p;
            if (c == quote) {
                ++m_p;
                return true;
            }
            // XML does not allow a bare '<' in an attribute value.
            if (c == '<')
                return false;
            if (c == '&') {
                if (!entity(out))
                    return false;
                continue;
            }
            // The table marks ']' for the sake of text(); in a value it has no special meaning.
            if (c == ']') {
                if (out)
                    out->append(u']');
                ++m_p;
                continue;
            }
            // A value written as "a\r\nb" reads as "a b", while a line feed given as "&#10;" comes
            // through entity() and stays a line feed.
            if (c == '\t' || c == '\n' || c == '\r') {
                if (out)
                    out->append(u' ');
                ++m_p;
                if (c == '\r' && m_p < m_end && *m_p == '\n')
                    ++m_p;
                continue;
            }
            if (!codePoint(out))
                return false;
        }
        return false;
    }

    bool startTag()
    {
        ++m_p;
        Bytes tag;
        if (!name(tag))
            return false;
        const Element element = classify(tag);
        Attributes attributes;
        m_seen.clear();
        bool empty = false;
        for (;;) {
            // Space is needed before each attribute but not before '>' or "/>", so the result is
            // kept and tested further down: a="1"b="2" is refused.
            const bool spaced = skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == '>') {
                ++m_p;
                break;
            }
            if (*m_p == '/') {
                if (m_end - m_p < 2 || m_p[1] != '>')
                    return false;
                m_p += 2;
                empty = true;
                break;
            }
            Bytes attribute;
            if (!spaced || !name(attribute))
                return false;
            // XML forbids the same attribute twice in a tag. Names are compared exactly, so
            // "start" and "Start" are two attributes.
            for (const Bytes &seen : m_seen) {
                if (seen == attribute)
                    return false;
            }
            m_seen.push_back(attribute);
            skipSpace();
            if (m_p == m_end || *m_p != '=')
                return false;
            ++m_p;
            skipSpace();
            // These say where the value goes. For an attribute nobody asks for, both stay null and
            // quoted() checks the value without storing it.
            std::optional<QStringView> *slot = nullptr;
            QString *value = nullptr;
            if (element == Element::programme) {
                if (attribute == "channel")
                    slot = &attributes.channel, value = &m_values[0];
                else if (attribute == "start")
                    slot = &attributes.start, value = &m_values[1];
                else if (attribute == "stop")
                    slot = &attributes.stop, value = &m_values[2];
            } else if (element == Element::channel && attribute == "id") {
                slot = &attributes.id, value = &m_values[3];
            } else if ((element == Element::title || element == Element::desc) && attribute == "lang") {
                value = &m_values[4];
            }
            if (!quoted(value))
                return false;
            // An attribute that is present but empty still fills its optional, so channel="" can
            // be told from a missing channel.
            if (slot)
                *slot = QStringView(*value);
            else if (value)
                attributes.lang = *value;
        }
        m_sink.startElement(element, attributes);
        if (empty) {
            // "<title/>" tells the sink of a start and an end, as "<title></title>" would, and
            // leaves the stack alone. When the sink wants no more, the tag still counts as read
            // and run() ends its loop on m_stopped.
            if (!m_sink.endElement(element))
                m_stopped = true;
        } else {
            // The name goes on the stack as written, not as an Element, since elements classed as
            // other must also match their end tags.
            m_stack.push_back(tag);
        }
        return true;
    }

    bool endTag()
    {
        m_p += 2;
        Bytes tag;
        if (!name(tag))
            return false;
        skipSpace();
        // The stack must be tested for being empty before back() is called on it.
        if (m_p == m_end || *m_p != '>' || m_stack.empty() || m_stack.back() != tag)
            return false;
        ++m_p;
        m_stack.pop_back();
        if (!m_sink.endElement(classify(tag)))
            m_stopped = true;
        return true;
    }

    // White space, comments and processing instructions.
    bool misc()
    {
        // Stops with true at the first thing that is none of these and leaves it to the caller;
        // false means a malformed or unsupported comment or instruction.
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!comment())
                    return false;
            } else if (startsWith("<?")) {
                if (!processingInstruction())
                    return false;
            } else {
                return true;
            }
        }
    }

    // "1.0" and the like, in either quotes, compared as given.
    bool quotedEquals(std::initializer_list<Bytes> accepted, bool anyCase)
    {
        if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
            return false;
        const char quote = *m_p;
        const char *close = static_cast<const char *>(std::memchr(m_p + 1, quote, size_t(m_end - m_p - 1)));
        if (!close)
            return false;
        const Bytes value(m_p + 1, size_t(close - m_p - 1));
        // The cursor moves on before the comparison; a value that matches nothing fails the
        // declaration anyway.
        m_p = close + 1;
        for (const Bytes &candidate : accepted) {
            if (anyCase ? equalsAsciiNoCase(value, candidate) : value == candidate)
                return true;
        }
        return false;
    }

    bool pseudoAttribute(Bytes key)
    {
        // A longer name such as "versions" passes this prefix test but fails at the '=' below.
        if (!startsWith(key))
            return false;
        m_p += key.size();
        skipSpace();
        if (m_p == m_end || *m_p != '=')
            return false;
        ++m_p;
        skipSpace();
        return true;
    }

    // <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, each part but the
    // version optional; another version or encoding is the general reader's.
    bool declaration()
    {
        m_p += 5;
        skipSpace();
        if (!pseudoAttribute("version") || !quotedEquals({ "1.0" }, false))
            return false;
        // Each further part needs white space before it and the order is fixed: with "encoding"
        // after "standalone", the final test for "?>" fails.
        bool spaced = skipSpace();
        if (spaced && startsWith("encoding")) {
            if (!pseudoAttribute("encoding") || !quotedEquals({ "utf-8" }, true))
                return false;
            spaced = skipSpace();
        }
        if (spaced && startsWith("standalone")) {
            if (!pseudoAttribute("standalone") || !quotedEquals({ "yes", "no" }, false))
                return false;
            skipSpace();
        }
        if (!startsWith("?>"))
            return false;
        m_p += 2;
        return true;
    }

    // <!DOCTYPE name SYSTEM "..."> or PUBLIC "..." "...", without an internal subset.
    bool doctype()
    {
        m_p += 9;
        Bytes root;
        if (!skipSpace() || !name(root))
            return false;
        const bool spaced = skipSpace();
        if (spaced && (startsWith("SYSTEM") || startsWith("PUBLIC"))) {
            const bool isPublic = startsWith("PUBLIC");
            m_p += 6;
            // SYSTEM takes one literal, PUBLIC two, each after white space; a PUBLIC with a single
            // literal is refused.
            for (int literal = 0; literal < (isPublic ? 2 : 1); ++literal) {
                if (!skipSpace() || m_p == m_end || (*m_p != '"' && *m_p != '\''))
                    return false;
                const char quote = *m_p;
                const char *close = static_cast<const char *>(std::memchr(m_p + 1, quote, size_t(m_end - m_p - 1)));
                if (!close)
                    return false;
                // QXmlStreamReader reads references and markup in these literals
                // as it does in content: such a literal is left to it.
                const Bytes literalText(m_p + 1, size_t(close - m_p - 1));
                if (!allowedText(literalText) || literalText.find_first_of("&%<") != Bytes::npos)
                    return false;
                m_p = close + 1;
            }
            skipSpace();
        }
        // The '[' of an internal subset fails here. That is what lets entity() take it that the
        // document declares no entities.
        if (m_p == m_end || *m_p != '>')
            return false;
        ++m_p;
        return true;
    }

    // Up to the root element's start tag.
    bool prologue()
    {
        if (startsWith("\xEF\xBB\xBF"))
            m_p += 3;
        // White space must follow "<?xml" for this to be a declaration. "<?xml-stylesheet" goes to
        // misc() as an ordinary instruction, and "<?xml?>" is refused there.
        if (startsWith("<?xml") && m_end - m_p > 5 && isSpace(m_p[5]) && !declaration())
            return false;
        if (!misc())
            return false;
        if (startsWith("<!DOCTYPE")) {
            if (!doctype() || !misc())
                return false;
        }
        // Makes sure that startTag() begins at a '<' with a name behind it; text, an end tag or a
        // second DOCTYPE before the root ends up here and is refused.
        return m_p < m_end && *m_p == '<' && m_end - m_p > 1 && isNameStart(m_p[1]);
    }

    // What follows the root element: white space, comments and processing
    // instructions are read; where anything else starts, reading ends.
    void epilogue(const char *start, size_t *unread)
    {
        // After "</tv>\n<tv>" the offset is that of the second "<tv>", as misc() has already
        // skipped the line feed. The outcome is clean either way, so `unread` is how a caller sees
        // that something follows.
        const bool clean = misc() && m_p == m_end;
        if (unread)
            *unread = clean ? size_t(m_end - start) : size_t(m_p - start);
    }

    const char *m_p;
    const char *const m_end;
    Sink &m_sink;
    // Set when the sink's endElement() returns false; its other calls cannot stop the reading.
    bool m_stopped = false;
    // Names of the open elements, the root first. These are views into the bytes being read, or
    // the given root name, so both must stay valid until run() returns.
    std::vector<Bytes> m_stack;
    std::vector<Bytes> m_seen;
    // Shared by text() and cdata(), each of which empties it before filling it.
    QString m_text;
    // Values of channel, start, stop, id and lang, in that order. Each has its own buffer because
    // the attributes of one tag are handed over together as views; a later tag overwrites them.
    QString m_values[5];
};

} // namespace

// Each call has its own Reader, so no state passes from piece to piece. `rootName` counts just for
// middle and last pieces; whole and first ones read the root's name from the bytes.
Outcome read(std::string_view bytes, Piece piece, std::string_view rootName, Sink &sink, size_t *unread)
{
    Reader reader(bytes, sink);
    return reader.run(piece, rootName, unread);
}

} // namespace XMLTVFastReader
