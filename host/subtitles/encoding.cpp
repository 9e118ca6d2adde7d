/*
 * Guesses the character encoding of subtitle bytes. Text that starts with a byte order mark or
 * decodes as UTF-8 without errors yields an empty name. Other text yields uchardet's charset name
 * in upper case. For a file, only its first 256 KiB are sampled, trimmed so that they do not end
 * inside a multi-byte sequence.
 */
#include "host/subtitles/encoding.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <memory>
#include <uchardet.h>

namespace subtitles {

namespace {

bool isUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    // Decodes the whole buffer only to count the characters the decoder rejects; the decoded text
    // is thrown away.
    QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0;
}

} // namespace

QString detectEncoding(const QByteArray &bytes)
{
    if (bytes.startsWith("\xef\xbb\xbf") || bytes.startsWith(QByteArray("\xff\xfe", 2)) ||
        bytes.startsWith(QByteArray("\xfe\xff", 2)) || isUtf8(bytes))
        return QString();
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
        uchardet_new(), uchardet_delete);
    // A nonzero return from uchardet_handle_data is an error, and it gives the same empty answer
    // as an undecidable input.
    if (!detector || uchardet_handle_data(detector.get(), bytes.constData(), size_t(bytes.size())))
        return QString();
    uchardet_data_end(detector.get());
    const QString name = QString::fromLatin1(uchardet_get_charset(detector.get())).toUpper();
    // ASCII and UTF-8 answers are folded into the empty name, so callers need only one test for
    // "no conversion needed".
    if (name.isEmpty() || name == QLatin1String("ASCII") || name == QLatin1String("UTF-8"))
        return QString();
    return name;
}

QString detectFileEncoding(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray start = file.read(256 * 1024);
    // A multi-byte character cut at the end must not make UTF-8 text look like something else.
    if (!file.atEnd()) {
        int cut = start.size();
        // Steps back over at most three continuation bytes (10xxxxxx) and then over the lead byte
        // before them. For example, a buffer ending in E2 82 loses both bytes, while a buffer
        // ending in an ASCII byte keeps everything.
        while (cut > 0 && cut > start.size() - 4 && (uchar(start[cut - 1]) & 0xC0) == 0x80)
            --cut;
        if (cut > 0 && (uchar(start[cut - 1]) & 0x80))
            --cut;
        start.truncate(cut);
    }
    return detectEncoding(start);
}

} // namespace subtitles
