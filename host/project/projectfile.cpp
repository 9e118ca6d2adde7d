/*
 * Reads and writes caption projects in a strict XML form: write and save serialize ProjectData
 * through writeProject, and read and load parse it back with Reader, which refuses anything it
 * does not know instead of skipping it. Text that XML 1.0 cannot carry goes as base64, and a video
 * inside the project's folder is stored relative to it. Before parsing, read checks the size, the
 * UTF-8 and the attribute counts, so the XML reader does not spend quadratic time on crowded
 * elements. save writes into a bounded buffer first and replaces the old file only after every
 * write and a sync succeed; load accepts only regular files and reads at most one byte past the
 * limit.
 */
#include "host/project/projectfile.h"

#include "host/project/translate.h"
#include "kxalib/dobject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextCodec>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace projectfile {

namespace {

// readProject requires the root element to have this name and its version attribute to equal
// Version exactly; any other version is refused.
const QString Root = QStringLiteral("textitem-project");
const QString Version = QStringLiteral("1");

using projectroom::tr;

// A refused file may hold megabytes in one value: messages quote only its start.
QString quoted(const QString &text)
{
    constexpr int Shown = 40;
    if (text.size() <= Shown)
        return text;
    // A cut at 40 units would split a surrogate pair if unit 40 starts one; then 39 are kept. A
    // 50-unit text thus becomes its first 40 units, or 39, plus an ellipsis.
    const int n = text.at(Shown - 1).isHighSurrogate() ? Shown - 1 : Shown;
    return text.left(n) + QChar(0x2026);
}

QString shortened(const QString &message)
{
    // Caps the XML reader's messages, whose text this code does not choose, at 300 characters plus
    // an ellipsis.
    constexpr int Longest = 300;
    return message.size() <= Longest ? message : message.left(Longest) + QChar(0x2026);
}

// The position of a byte offset as the reader counts it.
QString where(const QByteArray &bytes, int offset)
{
    const int line = int(std::count(bytes.constBegin(), bytes.constBegin() + offset, '\n')) + 1;
    const int lineStart = bytes.lastIndexOf('\n', offset - 1) + 1;
    return tr("line %1, column %2: ").arg(line).arg(offset - lineStart + 1);
}

// The XML reader compares each attribute of an element with all the others before it, which
// takes quadratic time in their number; count them first, in one linear pass.
QString tooManyAttributes(const QByteArray &bytes)
{
    const int size = bytes.size();
    const char *d = bytes.constData();
    // Returns the index just past the next end marker, or size when there is none, which ends the
    // scan.
    auto skipPast = [&](int from, const char *end) {
        const int at = bytes.indexOf(end, from);
        return at < 0 ? size : at + int(qstrlen(end));
    };
    int i = 0;
    while (i < size) {
        if (d[i] != '<') {
            ++i;
            continue;
        }
        // Nine bytes are enough to recognise a CDATA opening; fewer are taken near the end of the
        // file. The openings that begin with "<!" are tested before the bare "<!" case.
        const QByteArray rest = QByteArray::fromRawData(d + i, qMin(9, size - i));
        if (rest.startsWith("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.startsWith("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.startsWith("<!")) {
            // A document type declaration or worse: the reader refuses it before any later tag.
            return QString();
        } else {
            const int tag = i;
            int attributes = 0;
            // Counts each '=' between the tag's '<' and its '>' as one attribute; quoted values
            // are jumped over whole, so an '=' or '>' inside them counts for nothing. <a x="1=2"
            // y='3'> counts 2, and end tags count 0.
            for (++i; i < size && d[i] != '>'; ++i) {
                if (d[i] == '"' || d[i] == '\'') {
                    const int close = bytes.indexOf(d[i], i + 1);
                    // A quote that never closes ends the scan.
                    i = close < 0 ? size : close;
                } else if (d[i] == '=' && ++attributes > MaxAttributes) {
                    return where(bytes, tag) +
                           tr("an element with more than %1 attributes").arg(MaxAttributes);
                }
            }
        }
    }
    // No element over the limit, or a scan cut short by a declaration: the XML reader judges the
    // rest.
    return QString();
}

// Project files are UTF-8 whatever they declare; a file declaring otherwise would be decoded
// wrongly and saved back garbled.
bool declaresUtf8(const QStringRef &encoding)
{
    // With no encoding declared, XML is read as UTF-8.
    if (encoding.isEmpty())
        return true;
    // The name is looked up as a codec and compared by MIB number, so aliases of the same codec
    // pass and names Qt does not know fail.
    const QTextCodec *codec = QTextCodec::codecForName(encoding.toLatin1());
    return codec && codec->mibEnum() == 106;
}

// Seventeen digits bring every double back exactly; Qt drops the sign of a zero, so say it.
QString number(double v)
{
    if (v == 0 && std::signbit(v))
        return QStringLiteral("-0");
    // Seventeen significant digits in 'g' form: 0.1 is written 0.10000000000000001, which reads
    // back as the same double.
    return QString::number(v, 'g', 17);
}

// Text that XML 1.0 cannot carry as it is (control characters, carriage returns that a parser
// would fold, bytes that are not UTF-8) goes into the file as base64.
bool plainXml(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // invalidChars counts malformed sequences and remainingChars a sequence cut off at the end;
    // either one sends the text to base64.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Carriage returns fall under the control test. isSurrogate is true for each half of a
        // pair, so any character beyond the Basic Multilingual Plane also goes as base64.
        if ((u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF || c.isSurrogate())
            return false;
    }
    return true;
}

void writeBytes(QXmlStreamWriter &w, const QString &element, const QByteArray &bytes,
                const QXmlStreamAttributes &attributes = {})
{
    w.writeStartElement(element);
    w.writeAttributes(attributes);
    // writeCharacters escapes markup characters such as < and &, so plain text needs nothing more.
    if (plainXml(bytes)) {
        w.writeCharacters(QString::fromUtf8(bytes));
    } else {
        // The attribute goes in while the start tag is still open, before any characters; text()
        // reads it to choose the decoding.
        w.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
        w.writeCharacters(QString::fromLatin1(bytes.toBase64()));
    }
    w.writeEndElement();
}

void writeString(QXmlStreamWriter &w, const QString &element, const QString &text)
{
    // A null string becomes an empty element marked null="1" and an empty one an element with no
    // text, so string() can tell them apart.
    if (text.isNull()) {
        w.writeEmptyElement(element);
        w.writeAttribute(QStringLiteral("null"), QStringLiteral("1"));
        return;
    }
    writeBytes(w, element, text.toUtf8());
}

void writeValue(QXmlStreamWriter &w, const QByteArray &key, const kxa::Value &v)
{
    QXmlStreamAttributes attributes;
    attributes.append(QStringLiteral("type"), QString::number(v.type()));
    switch (v.type()) {
    // Text and Font carry their bytes in a <text> child after <key>; every other type holds its
    // value in attributes and has <key> as its only child.
    case kxa::Value::Text:
    case kxa::Value::Font:
        w.writeStartElement(QStringLiteral("value"));
        w.writeAttributes(attributes);
        writeBytes(w, QStringLiteral("key"), key);
        writeBytes(w, QStringLiteral("text"), v.bytes());
        w.writeEndElement();
        return;
    case kxa::Value::Rectangle: {
        const QRectF r = v.toRect();
        attributes.append(QStringLiteral("x"), number(r.x()));
        attributes.append(QStringLiteral("y"), number(r.y()));
        attributes.append(QStringLiteral("width"), number(r.width()));
        attributes.append(QStringLiteral("height"), number(r.height()));
        break;
    }
    // Integer is written signed, so a negative value reads back through the qint64 branch of
    // readProperties; the default writes the raw word unsigned, for the quint64 branch.
    case kxa::Value::Integer:
        attributes.append(QStringLiteral("word"), QString::number(v.toInt()));
        break;
    default:
        attributes.append(QStringLiteral("word"), QString::number(v.word()));
        break;
    }
    w.writeStartElement(QStringLiteral("value"));
    w.writeAttributes(attributes);
    writeBytes(w, QStringLiteral("key"), key);
    w.writeEndElement();
}

void writeObject(QXmlStreamWriter &w, const kxa::DObject &o)
{
    w.writeStartElement(QStringLiteral("object"));
    // Scalar fields go in attributes, rect and position in empty elements, rotation and further as
    // text; Reader accepts these children in any order, but each only once.
    w.writeAttribute(QStringLiteral("leading"), QString::number(o.leading));
    w.writeAttribute(QStringLiteral("kind"), QString::number(o.kind));
    w.writeAttribute(QStringLiteral("type"), QString::number(o.type));
    w.writeAttribute(QStringLiteral("id"), o.id.toString());
    w.writeAttribute(QStringLiteral("transparency"), QString::number(o.transparency));
    w.writeAttribute(QStringLiteral("debug"), o.debug ? QStringLiteral("1") : QStringLiteral("0"));
    w.writeEmptyElement(QStringLiteral("rect"));
    w.writeAttribute(QStringLiteral("x"), number(o.rect.x()));
    w.writeAttribute(QStringLiteral("y"), number(o.rect.y()));
    w.writeAttribute(QStringLiteral("width"), number(o.rect.width()));
    w.writeAttribute(QStringLiteral("height"), number(o.rect.height()));
    w.writeEmptyElement(QStringLiteral("position"));
    w.writeAttribute(QStringLiteral("x"), number(o.position.x()));
    w.writeAttribute(QStringLiteral("y"), number(o.position.y()));
    w.writeTextElement(QStringLiteral("rotation"), number(o.rotation));
    w.writeTextElement(QStringLiteral("further"), number(o.further));
    writeString(w, QStringLiteral("filePath"), o.filePath);
    writeString(w, QStringLiteral("name"), o.name);
    w.writeStartElement(QStringLiteral("properties"));
    for (const auto &entry : o.properties.entries())
        writeValue(w, entry.first, entry.second);
    w.writeEndElement();
    // Written only when the object has user data; the reader accepts <user> only inside
    // <captions>.
    if (o.user) {
        w.writeStartElement(QStringLiteral("user"));
        // write takes a non-const object, hence the cast; what it writes lies between <user> and
        // </user>, for the prototype's read to take back.
        o.user->write(const_cast<kxa::DObject *>(&o), &w);
        w.writeEndElement();
    }
    w.writeEndElement();
}

// A video in the project's folder or below is kept relative to it, so the two move together.
QString storedVideoPath(const QString &video, const QString &projectFolder)
{
    if (video.isEmpty() || projectFolder.isEmpty())
        return video;
    // With the folder /films/a, /films/a/clips/v.mp4 is stored as clips/v.mp4, while
    // /films/b/v.mp4 gives ../b/v.mp4 and so stays absolute; load resolves a relative path against
    // the project's folder again.
    const QString relative = QDir(projectFolder).relativeFilePath(video);
    return relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative) ? video
                                                                                       : relative;
}

// Without a project folder, as from write(), the video path is written as given.
void writeProject(QXmlStreamWriter &w, const ProjectData &project,
                  const QString &projectFolder = QString())
{
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(Root);
    w.writeAttribute(QStringLiteral("version"), Version);
    // Always written, in FrameRate's own string form, which readFrameRate parses back.
    w.writeTextElement(QStringLiteral("frameRate"), project.frameRate.toString());
    if (!project.video.isEmpty())
        writeString(w, QStringLiteral("video"), storedVideoPath(project.video, projectFolder));
    if (project.guidelines) {
        w.writeStartElement(QStringLiteral("guidelines"));
        w.writeAttribute(QStringLiteral("profile"), project.guidelines->profile);
        const QVariantMap limits = project.guidelines->limits.toMap();
        // The attribute names are the limits' keys, which readGuidelines checks against a default
        // Thresholds; doubles go through number() so that they come back exact.
        for (auto it = limits.cbegin(); it != limits.cend(); ++it)
            w.writeAttribute(it.key(), it->type() == QVariant::Double ? number(it->toDouble())
                                                                      : it->toString());
        w.writeEndElement();
    }
    // <spelling> appears only when there is a language or a word to keep.
    if (!project.spellingLanguage.isEmpty() || !project.words.isEmpty()) {
        w.writeStartElement(QStringLiteral("spelling"));
        if (!project.spellingLanguage.isEmpty())
            w.writeAttribute(QStringLiteral("language"), project.spellingLanguage);
        for (const QString &word : project.words)
            writeString(w, QStringLiteral("word"), word);
        w.writeEndElement();
    }
    // <captions> and <templates> are always written, empty or not.
    w.writeStartElement(QStringLiteral("captions"));
    for (const auto &o : project.captions)
        writeObject(w, *o);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("templates"));
    for (const auto &o : project.templates)
        writeObject(w, *o);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
}

// Takes at most a limit of bytes; past it every write fails, and the XML writer stops encoding.
class BoundedBuffer final : public QIODevice
{
public:
    // Opens itself for writing at once, so a writer can be given it directly.
    explicit BoundedBuffer(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    const QByteArray &bytes() const { return m_bytes; }
    bool overflowed() const { return m_overflowed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // Once one write is refused every later one is too, even a small one, so the buffer never
        // holds a document with a piece missing from its middle. With a limit of 10 and 8 bytes
        // held, a write of 3 fails, as 11 > 10.
        if (m_overflowed || m_bytes.size() + size > m_limit) {
            m_overflowed = true;
            return -1;
        }
        m_bytes.append(data, int(size));
        return size;
    }

private:
    const qint64 m_limit;
    QByteArray m_bytes;
    bool m_overflowed = false;
};

// A strict reader: anything it does not know is an error, not something to skip.
class Reader
{
public:
    Reader(const QByteArray &bytes, const kxa::DObj_User *prototype)
        : r(bytes), m_prototype(prototype)
    {
    }

    bool readProject(ProjectData *out)
    {
        if (!nextStart() || r.name() != Root)
            return fail(tr("not a caption project"));
        if (r.attributes().value(QStringLiteral("version")) != Version)
            return fail(tr("unsupported project version"));
        // Each top-level child may appear once and in any order; a second one of a kind falls
        // through to unexpected().
        bool seenCaptions = false, seenTemplates = false, seenFrameRate = false, seenVideo = false,
             seenGuidelines = false, seenSpelling = false;
        while (nextStart()) {
            // Files from before the frame rate was stored play at the default rate.
            if (r.name() == QLatin1String("frameRate") && !seenFrameRate) {
                seenFrameRate = true;
                if (!readFrameRate(&out->frameRate))
                    return false;
            } else if (r.name() == QLatin1String("video") && !seenVideo) {
                seenVideo = true;
                if (!string(&out->video))
                    return false;
                // The length limit is the one save checks on the video path.
                if (out->video.size() > MaxNameLength || out->video.contains(QChar(0)))
                    return fail(tr("the video path is longer than %1 characters or holds a "
                                   "null character")
                                    .arg(MaxNameLength));
            } else if (r.name() == QLatin1String("guidelines") && !seenGuidelines) {
                seenGuidelines = true;
                if (!readGuidelines(&out->guidelines))
                    return false;
            } else if (r.name() == QLatin1String("spelling") && !seenSpelling) {
                seenSpelling = true;
                if (!readSpelling(out))
                    return false;
            } else if (r.name() == QLatin1String("captions") && !seenCaptions) {
                seenCaptions = true;
                if (!readObjects(&out->captions, true))
                    return false;
            } else if (r.name() == QLatin1String("templates") && !seenTemplates) {
                seenTemplates = true;
                if (!readObjects(&out->templates, false))
                    return false;
            } else {
                return unexpected();
            }
        }
        // nextStart also stops on an error, so it is checked before the loop's end is taken as the
        // root's end.
        if (r.hasError())
            return false;
        // After the root ends, another element or a document type declaration is refused; any
        // other tokens are left to the reader's own checks.
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement())
                return fail(tr("content after the project"));
            if (r.isDTD())
                return fail(tr("document type declarations are not allowed"));
        }
        return !r.hasError();
    }

    // Prefixes the reader's position, where it stopped, to its message.
    QString error() const
    {
        return tr("line %1, column %2: %3")
            .arg(r.lineNumber())
            .arg(r.columnNumber())
            .arg(shortened(r.errorString()));
    }

private:
    // Advances to the next start element among the current element's children and returns true;
    // returns false at the current element's end, at the end of the document or on an error, so
    // callers check hasError to tell these apart. Comments and processing instructions are passed
    // over, and only the first call meets the document's start and its encoding.
    bool nextStart()
    {
        while (!r.atEnd()) {
            r.readNext();
            if (r.isDTD()) {
                r.raiseError(tr("document type declarations are not allowed"));
                return false;
            }
            if (r.isStartDocument() && !declaresUtf8(r.documentEncoding())) {
                r.raiseError(tr("project files are UTF-8, this one declares %1")
                                 .arg(quoted(r.documentEncoding().toString())));
                return false;
            }
            if (r.isStartElement())
                return true;
            if (r.isEndElement())
                return false;
            // Whitespace between elements is allowed, since the writer indents with it; any other
            // text is an error.
            if (r.isCharacters() && !r.isWhitespace()) {
                r.raiseError(tr("unexpected text"));
                return false;
            }
        }
        return false;
    }

    bool fail(const QString &message)
    {
        // Only the first error is kept, so the innermost message survives the outer "bad <x>" and
        // similar wrappers.
        if (!r.hasError())
            r.raiseError(message);
        return false;
    }

    bool unexpected()
    {
        return fail(tr("unexpected element <%1>").arg(quoted(r.name().toString())));
    }

    template <class T> bool attribute(const QString &name, T *out)
    {
        // A missing attribute reads as empty text, which no conversion accepts, so it fails as not
        // a number.
        const QStringRef text = r.attributes().value(name);
        bool ok = false;
        T v{};
        if constexpr (std::is_same_v<T, double>)
            ok = qIsFinite(v = text.toDouble(&ok)) && ok; // geometry: see number()
        else if constexpr (std::is_same_v<T, qint64>)
            v = text.toLongLong(&ok);
        else if constexpr (std::is_same_v<T, quint64>)
            v = text.toULongLong(&ok);
        else if constexpr (std::is_same_v<T, quint32>)
            v = text.toUInt(&ok);
        else
            v = text.toInt(&ok);
        if (!ok)
            return fail(
                tr("attribute %1 is not a number: \"%2\"").arg(name, quoted(text.toString())));
        *out = v;
        return true;
    }

    bool text(QByteArray *out)
    {
        // attributes() refers to the start element only until its text is read, so the encoding is
        // taken first.
        const bool base64 =
            r.attributes().value(QStringLiteral("encoding")) == QLatin1String("base64");
        // A child element inside a text element is an error, not skipped.
        const QString content = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (r.hasError())
            return false;
        if (!base64) {
            *out = content.toUtf8();
            return true;
        }
        // Decoding aborts on bad base64 input, and the result then tests false.
        const auto decoded = QByteArray::fromBase64Encoding(
            content.toLatin1(),
            QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(tr("bad base64 text"));
        *out = *decoded;
        return true;
    }

    bool string(QString *out)
    {
        // The element's text is still read, to move past its end tag.
        if (r.attributes().value(QStringLiteral("null")) == QLatin1String("1")) {
            *out = QString();
            r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            return !r.hasError();
        }
        QByteArray bytes;
        if (!text(&bytes))
            return false;
        *out = QString::fromUtf8(bytes.constData(), bytes.size());
        // Whatever fromUtf8 gives for no bytes, an element without null="1" comes back as an
        // empty, non-null string, as writeString saw it.
        if (out->isNull())
            *out = QLatin1String("");
        return true;
    }

    // Geometry must be finite: NaN or infinity places nothing anywhere.
    bool number(double *out, bool finite)
    {
        const QString content = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        bool ok = false;
        *out = content.toDouble(&ok);
        // rotation passes finite as true; further passes false and may hold NaN or infinity.
        ok = ok && (!finite || qIsFinite(*out));
        return !r.hasError() && (ok || fail(tr("not a number: \"%1\"").arg(quoted(content))));
    }

    bool readFrameRate(FrameRate *out)
    {
        const QString content = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (r.hasError())
            return false;
        // A whole number (older projects) or a fraction such as 30000/1001.
        const FrameRate rate = FrameRate::fromString(content);
        // A fraction is judged by its rate: 30000/1001 is about 29.97 and passes, while 0 or 1/2
        // fall below 1 and fail. Only the first 20 characters are quoted.
        if (!rate.isValid() || rate.fps() < 1 || rate.fps() > MaxFrameRate)
            return fail(tr("the frame rate must be from 1 to %1 frames per second, not \"%2\"")
                            .arg(MaxFrameRate)
                            .arg(content.left(20)));
        *out = rate;
        return true;
    }

    bool readSpelling(ProjectData *out)
    {
        // Only the language attribute is allowed; without it the language stays as out held it.
        for (const QXmlStreamAttribute &a : r.attributes()) {
            if (a.name() != QLatin1String("language"))
                return fail(tr("unexpected attribute %1").arg(quoted(a.name().toString())));
            out->spellingLanguage = a.value().toString();
        }
        // Up to 64 letters, digits, '_', '@' or '-', such as en_US or de-DE; an empty language
        // passes.
        static const QRegularExpression language(QStringLiteral("^[A-Za-z0-9_@-]{0,64}$"));
        if (!language.match(out->spellingLanguage).hasMatch())
            return fail(tr("not a language: \"%1\"").arg(quoted(out->spellingLanguage)));
        while (nextStart()) {
            if (r.name() != QLatin1String("word"))
                return unexpected();
            QString word;
            if (!string(&word))
                return false;
            // Each word keeps the same length and null-character rules as the video path.
            if (word.size() > MaxNameLength || word.contains(QChar(0)))
                return fail(tr("a word longer than %1 characters or with a null character")
                                .arg(MaxNameLength));
            out->words.append(word);
        }
        return !r.hasError();
    }

    // Every limit must be one the checks can use: a file is not half read.
    bool readGuidelines(std::optional<readability::Guidelines> *out)
    {
        readability::Guidelines g;
        QVariantMap limits;
        // profile is kept apart; every other attribute is gathered as a string limit for
        // Thresholds to check.
        for (const QXmlStreamAttribute &a : r.attributes()) {
            if (a.name() == QLatin1String("profile"))
                g.profile = a.value().toString();
            else
                limits.insert(a.name().toString(), a.value().toString());
        }
        if (g.profile.size() > MaxNameLength)
            return fail(tr("a guide's name longer than %1 characters").arg(MaxNameLength));
        // The keys of a default Thresholds are the names a file may use, so an unknown name is
        // refused before any value is converted.
        const QStringList known = readability::Thresholds().toMap().keys();
        for (auto it = limits.cbegin(); it != limits.cend(); ++it)
            if (!known.contains(it.key()))
                return fail(tr("unknown guideline \"%1\"").arg(quoted(it.key())));
        QStringList rejected;
        // fromMap lists each value it cannot take; the first one listed is reported.
        g.limits = readability::Thresholds::fromMap(limits, &rejected);
        if (!rejected.isEmpty())
            return fail(
                tr("the guideline %1 is out of range: \"%2\"")
                    .arg(rejected.first(), quoted(limits.value(rejected.first()).toString())));
        // The element may hold whitespace only, and reading its text also moves past its end tag.
        if (!r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed().isEmpty())
            return fail(tr("unexpected text"));
        if (r.hasError())
            return false;
        *out = g;
        return true;
    }

    // captions tells readObject whether <user> is allowed: only captions carry it.
    bool readObjects(std::vector<std::unique_ptr<kxa::DObject>> *out, bool captions)
    {
        while (nextStart()) {
            if (r.name() != QLatin1String("object"))
                return unexpected();
            auto object = std::make_unique<kxa::DObject>();
            if (!readObject(object.get(), captions))
                return false;
            // Each object read must keep the same limits that save checks, so what loads can be
            // saved.
            const QString beyond = limitViolation(*object);
            if (!beyond.isEmpty())
                return fail(tr("an object with %1").arg(beyond));
            out->push_back(std::move(object));
        }
        return !r.hasError();
    }

    bool readObject(kxa::DObject *o, bool caption)
    {
        // debug is read as a number, and any value but 0 counts as true.
        int debug = 0;
        if (!attribute(QStringLiteral("leading"), &o->leading) ||
            !attribute(QStringLiteral("kind"), &o->kind) ||
            !attribute(QStringLiteral("type"), &o->type) ||
            !attribute(QStringLiteral("transparency"), &o->transparency) ||
            !attribute(QStringLiteral("debug"), &debug))
            return false;
        o->debug = debug != 0;
        // An id QUuid cannot parse gives the null UUID rather than an error.
        o->id = QUuid(r.attributes().value(QStringLiteral("id")).toString());
        // Holds each child's name wrapped in angle brackets, so a search matches whole names only
        // and any child given twice is refused.
        QString seen;
        while (nextStart()) {
            const QString name = r.name().toString();
            if (seen.contains(QLatin1Char('<') + name + QLatin1Char('>')))
                return fail(tr("repeated element <%1>").arg(quoted(name)));
            seen += QLatin1Char('<') + name + QLatin1Char('>');
            bool ok = true;
            if (name == QLatin1String("rect")) {
                double x, y, w, h;
                ok = attribute(QStringLiteral("x"), &x) && attribute(QStringLiteral("y"), &y) &&
                     attribute(QStringLiteral("width"), &w) &&
                     attribute(QStringLiteral("height"), &h);
                o->rect = QRectF(x, y, w, h);
                // empty() moves past the end tag and refuses a child element; the geometry comes
                // from the attributes alone.
                ok = ok && empty();
            } else if (name == QLatin1String("position")) {
                double x, y;
                ok = attribute(QStringLiteral("x"), &x) && attribute(QStringLiteral("y"), &y);
                o->position = QPointF(x, y);
                ok = ok && empty();
            } else if (name == QLatin1String("rotation")) {
                ok = number(&o->rotation, true);
            } else if (name == QLatin1String("further")) {
                ok = number(&o->further, false);
            } else if (name == QLatin1String("filePath")) {
                ok = string(&o->filePath);
            } else if (name == QLatin1String("name")) {
                ok = string(&o->name);
            } else if (name == QLatin1String("properties")) {
                ok = readProperties(&o->properties);
            } else if (name == QLatin1String("user") && caption) {
                // Each caption gets its own clone of the module's prototype, or a plain DObj_User
                // when none was given; its read works on r, so its errors show in r.
                o->user = m_prototype ? m_prototype->clone() : new kxa::DObj_User;
                o->user->read(o, &r);
                ok = !r.hasError();
            } else {
                return unexpected();
            }
            // Any bad child fails the whole object, and with it the whole file.
            if (!ok)
                return fail(tr("bad <%1>").arg(quoted(name)));
        }
        return !r.hasError();
    }

    bool empty()
    {
        r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        return !r.hasError();
    }

    bool readProperties(kxa::ValueMap *map)
    {
        while (nextStart()) {
            if (r.name() != QLatin1String("value"))
                return unexpected();
            qint32 type = 0;
            if (!attribute(QStringLiteral("type"), &type))
                return false;
            // The value starts with its type only; each case below fills in what that type stores.
            kxa::Value v(type);
            switch (type) {
            case kxa::Value::None:
            case kxa::Value::Map:
            case kxa::Value::Pointer:
            case kxa::Value::Boolean:
            case kxa::Value::Color: {
                quint64 word = 0;
                if (!attribute(QStringLiteral("word"), &word))
                    return false;
                v.setWord(word);
                break;
            }
            case kxa::Value::Integer: {
                qint64 word = 0;
                if (!attribute(QStringLiteral("word"), &word))
                    return false;
                // The cast keeps the bit pattern, so -1 is stored as a word with every bit set.
                v.setWord(quint64(word));
                break;
            }
            case kxa::Value::Rectangle: {
                double x, y, w, h;
                if (!attribute(QStringLiteral("x"), &x) || !attribute(QStringLiteral("y"), &y) ||
                    !attribute(QStringLiteral("width"), &w) ||
                    !attribute(QStringLiteral("height"), &h))
                    return false;
                v.setRect(QRectF(x, y, w, h));
                break;
            }
            case kxa::Value::Text:
            case kxa::Value::Font:
                // Their bytes come from the <text> child, read below.
                break;
            default:
                return fail(tr("unknown value type %1").arg(type));
            }
            QByteArray key, payload;
            bool haveKey = false, haveText = false;
            // A value holds one <key> and, for Text and Font only, one <text>, in either order.
            while (nextStart()) {
                if (r.name() == QLatin1String("key") && !haveKey) {
                    haveKey = text(&key);
                    if (!haveKey)
                        return false;
                } else if (r.name() == QLatin1String("text") && !haveText &&
                           (type == kxa::Value::Text || type == kxa::Value::Font)) {
                    haveText = text(&payload);
                    if (!haveText)
                        return false;
                } else {
                    return unexpected();
                }
            }
            if (r.hasError())
                return false;
            // The key goes to insert_data as a C string, so an embedded null would cut it short;
            // an empty or missing key is refused too.
            if (!haveKey || key.isEmpty() || key.contains('\0'))
                return fail(tr("a value without a key"));
            if (haveText && type == kxa::Value::Font) {
                // A film's captions share a handful of fonts: each is kept once.
                auto same = m_fonts.constFind(payload);
                if (same == m_fonts.constEnd()) {
                    // The first copy of a font drops its spare capacity; later equal fonts share
                    // its storage.
                    payload.squeeze();
                    same = m_fonts.insert(payload);
                }
                payload = *same;
            }
            // A Text or Font value with no <text> child keeps the value made from its type alone.
            if (haveText)
                v = kxa::Value::text(payload, type);
            // A false return from insert_data is taken as a key already in the map.
            if (!map->insert_data(key.constData(), v, false))
                return fail(tr("repeated key \"%1\"").arg(quoted(QString::fromUtf8(key))));
        }
        return !r.hasError();
    }

    QXmlStreamReader r;
    const kxa::DObj_User *m_prototype;
    // Fonts seen in this read, so that equal payloads share one buffer.
    QSet<QByteArray> m_fonts;
};

} // namespace

// Names and paths are measured in characters, keys and texts in bytes; the first limit exceeded
// comes back as a phrase that fits after "an object with" or "caption 3 has", and an empty string
// means every limit is kept.
QString limitViolation(const kxa::DObject &object)
{
    if (object.name.size() > MaxNameLength)
        return tr("a name longer than %1 characters").arg(MaxNameLength);
    if (object.filePath.size() > MaxNameLength)
        return tr("a file path longer than %1 characters").arg(MaxNameLength);
    // Every property key and every Text or Font value is checked; other types carry no size.
    for (const auto &entry : object.properties.entries()) {
        if (entry.first.size() > MaxKeyBytes)
            return tr("a property key longer than %1 bytes").arg(MaxKeyBytes);
        const qint32 type = entry.second.type();
        if ((type == kxa::Value::Text || type == kxa::Value::Font) &&
            entry.second.bytes().size() > MaxTextBytes)
            return tr("a text longer than %1 bytes in \"%2\"")
                .arg(MaxTextBytes)
                .arg(quoted(QString::fromUtf8(entry.first)));
    }
    return QString();
}

// Unlike save, no limits are checked and the video path is written as the project holds it.
QByteArray write(const ProjectData &project)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    writeProject(w, project);
    return out;
}

bool read(const QByteArray &bytes, const kxa::DObj_User *userPrototype, ProjectData *out,
          QString *error)
{
    // The size is checked before any decoding, so an oversized buffer costs nothing more.
    if (bytes.size() > MaxBytes) {
        *error = tr("the file is larger than a project can be");
        return false;
    }
    // Checked a piece at a time: the whole file as text would take twice its size again.
    QTextCodec::ConverterState state;
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    constexpr int Piece = 1 << 20;
    // The state carries across pieces, so a sequence split at a 1 MiB boundary still decodes; the
    // loop stops after the first invalid piece, and remainingChars catches a sequence cut off at
    // the file's end. A 2.5 MiB file takes three calls, of 1, 1 and 0.5 MiB.
    for (int at = 0; at < bytes.size() && state.invalidChars == 0; at += Piece)
        utf8->toUnicode(bytes.constData() + at, qMin(Piece, bytes.size() - at), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        *error = tr("the file is not UTF-8 text");
        return false;
    }
    // Run before the XML reader ever sees the bytes, for the reason given at tooManyAttributes.
    const QString attributes = tooManyAttributes(bytes);
    if (!attributes.isEmpty()) {
        *error = attributes;
        return false;
    }
    // Parsed into a local, so out is left as it was when the file is refused.
    ProjectData project;
    Reader reader(bytes, userPrototype);
    if (!reader.readProject(&project)) {
        *error = reader.error();
        return false;
    }
    *out = std::move(project);
    return true;
}

bool save(const QString &path, const ProjectData &project, QString *error)
{
    // The length limits the reader applies are checked here first, and the size once the project
    // is written.
    if (project.video.size() > MaxNameLength) {
        *error = tr("the video path is longer than %1 characters").arg(MaxNameLength);
        return false;
    }
    for (size_t i = 0; i < project.captions.size(); ++i) {
        const QString beyond = limitViolation(*project.captions[i]);
        if (!beyond.isEmpty()) {
            *error = tr("caption %1 has %2").arg(i + 1).arg(beyond);
            return false;
        }
    }
    for (size_t i = 0; i < project.templates.size(); ++i) {
        const QString beyond = limitViolation(*project.templates[i]);
        if (!beyond.isEmpty()) {
            *error = tr("template %1 has %2").arg(i + 1).arg(beyond);
            return false;
        }
    }
    // The writer lives in its own scope so it is done with the buffer before the bytes are taken.
    BoundedBuffer buffer(MaxBytes);
    {
        QXmlStreamWriter w(&buffer);
        // The folder the file will live in, made absolute, is what a video path is stored relative
        // to.
        writeProject(w, project, QFileInfo(path).absolutePath());
    }
    const QByteArray &bytes = buffer.bytes();
    // A file the reader would refuse is no save: keep the old one.
    if (buffer.overflowed()) {
        *error = tr("the project would be larger than a project file can be (%1 MiB)")
                     .arg(MaxBytes / (1024 * 1024));
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place of path only on commit.
    QSaveFile file(path);
    // Unbuffered, so that a write that fails says why at once, not later inside close().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    // QSaveFile renames whatever reached the temporary file, short or not: every write, the
    // final flush and the sync to disk must succeed before it may replace the old file.
    const auto fail = [&](const QString &reason) {
        *error = reason.isEmpty() ? tr("the file could not be written completely") : reason;
        // Discarding the temporary file leaves the old project as it was.
        file.cancelWriting();
        return false;
    };
    qint64 done = 0;
    // A write may take fewer bytes than asked, so the rest is written again; 0 or -1 is a failure.
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return fail(file.errorString());
        done += n;
    }
    if (!file.flush())
        return fail(file.errorString());
    // The data must be on disk before the rename in commit() makes it the project.
    if (::fsync(file.handle()) != 0)
        return fail(qt_error_string(errno));
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool load(const QString &path, const kxa::DObj_User *userPrototype, ProjectData *out,
          QString *error)
{
    // Opening a FIFO would wait for a writer, and a device never ends: only regular files are
    // projects. Non-blocking, so that the check itself cannot hang.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A missing file gets a short message of its own; other errors use the system's text for
    // errno.
    if (fd < 0) {
        *error = errno == ENOENT ? tr("file not found") : qt_error_string(errno);
        return false;
    }
    struct stat info;
    // fstat on the open descriptor judges the very file that was opened, not a path that could
    // change in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = tr("not a file this editor can open");
        return false;
    }
    QFile file;
    // The QFile takes over the descriptor and closes it along with itself; when it cannot open,
    // the descriptor is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    // Never more than one byte past the limit, whatever the file claims its size is.
    QByteArray bytes;
    while (bytes.size() <= MaxBytes) {
        // Reads in pieces of 1 MiB, but never past MaxBytes + 1 in all: with MaxBytes - 10 bytes
        // held, the next read asks for 11. That one extra byte lets read() refuse an oversized
        // file by its size.
        const qint64 want = qMin<qint64>(1 << 20, MaxBytes + 1 - bytes.size());
        const QByteArray chunk = file.read(want);
        // An empty read is the end of the file or an error, told apart by error() below.
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    if (!read(bytes, userPrototype, out, error))
        return false;
    // A relative path is resolved against the project's folder and cleaned: clips/v.mp4 stored in
    // /films/a/p.xml becomes /films/a/clips/v.mp4, while an absolute path stays as it is.
    if (!out->video.isEmpty())
        out->video = QDir::cleanPath(QFileInfo(path).absoluteDir().absoluteFilePath(out->video));
    return true;
}

} // namespace projectfile
