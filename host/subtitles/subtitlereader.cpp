#include "host/subtitles/subtitlereader.h"

#include "host/subtitles/asslook.h"
#include "host/subtitles/asstext.h"
#include "host/media/ffmpeg.h"
#include "host/subtitles/encoding.h"
#include "host/subtitles/inlinetags.h"
#include "host/subtitles/translate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace subtitles {

namespace {

using subtitlesroom::tr;

int interrupted(void *opaque)
{
    return static_cast<Progress *>(opaque)->isCancelled() ? 1 : 0;
}

// Reading the file takes the first tenth of the progress, the cues the rest.
constexpr qint64 ReadShare = 10;

// The file's bytes. Only a regular file is read, and opening never waits: a FIFO or a device
// would block or never end.
bool readBytes(const QString &path, Progress *p, QByteArray *out, QString *reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno == ENOENT ? tr("file not found") : qt_error_string(errno);
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *reason = tr("it is not a regular file");
        return false;
    }
    auto tooLarge = [&](qint64 size) {
        *reason = tr("the file is %1 MB; subtitle files of up to %2 MB can be imported")
                      .arg(size / (1024 * 1024))
                      .arg(MaxFileBytes / (1024 * 1024));
        return false;
    };
    if (info.st_size > MaxFileBytes) {
        ::close(fd);
        return tooLarge(info.st_size);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason = file.errorString();
        return false;
    }
    QByteArray bytes;
    bytes.reserve(int(info.st_size));
    const qint64 expected = qMax<qint64>(1, info.st_size);
    while (bytes.size() <= MaxFileBytes) {
        if (p->isCancelled()) {
            *reason = tr("cancelled");
            return false;
        }
        const QByteArray chunk = file.read(qMin<qint64>(1 << 20, MaxFileBytes + 1 - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
        p->set(qMin<qint64>(bytes.size(), expected), expected * ReadShare);
    }
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    if (bytes.size() > MaxFileBytes)
        return tooLarge(bytes.size());
    *out = std::move(bytes);
    return true;
}

bool isValidUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString encodingNames()
{
    return (QStringList{QStringLiteral("UTF-8"), QStringLiteral("UTF-16")} + characterEncodings())
        .join(QLatin1String(", "));
}

// Characters no subtitle holds; text full of them was decoded with the wrong encoding.
bool isUnlikely(char32_t c)
{
    return c == 0xFFFD || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ||
           (c >= 0x7F && c <= 0x9F);
}

// The file's text as UTF-8, as FFmpeg's readers take it. A byte order mark decides the encoding;
// without one the text is UTF-8 unless characterEncoding (an iconv name) says otherwise. Text
// that is not UTF-8 and comes without an encoding is read in the one it looks written in; used
// is then that encoding's name.
bool toUtf8(QByteArray *bytes, const QString &characterEncoding, QString *used, QString *reason)
{
    if (bytes->startsWith("\xef\xbb\xbf")) {
        bytes->remove(0, 3);
        return true;
    }
    const bool le = bytes->startsWith(QByteArray("\xff\xfe", 2));
    const bool be = bytes->startsWith(QByteArray("\xfe\xff", 2));
    if (le || be) {
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        const QString text = QTextCodec::codecForName(le ? "UTF-16LE" : "UTF-16BE")
                                 ->toUnicode(bytes->constData() + 2, bytes->size() - 2, &state);
        if (state.invalidChars > 0 || state.remainingChars > 0) {
            *reason = tr("its UTF-16 text is damaged");
            return false;
        }
        *bytes = text.toUtf8();
        return true;
    }
    QString name = characterEncoding.trimmed();
    if (name.isEmpty() && !isValidUtf8(*bytes)) {
        // FFmpeg's readers drop every cue that is not UTF-8: never read such text as it is.
        name = detectEncoding(*bytes);
        if (name.isEmpty()) {
            *reason = tr("it is not UTF-8 and its encoding cannot be told; choose one of %1")
                          .arg(encodingNames());
            return false;
        }
    }
    if (name.isEmpty() || name.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
        return true;
    *used = name;

    iconv_t cd = iconv_open("UTF-8", name.toLatin1().constData());
    if (cd == iconv_t(-1)) {
        *reason =
            tr("the encoding \"%1\" is unknown; known encodings are %2").arg(name, encodingNames());
        return false;
    }
    QByteArray text;
    text.resize(bytes->size() * 2 + 16);
    char *in = bytes->data();
    size_t inLeft = size_t(bytes->size());
    size_t written = 0;
    int undecodable = 0;
    while (inLeft > 0) {
        char *outAt = text.data() + written;
        size_t outLeft = size_t(text.size()) - written;
        const size_t r = iconv(cd, &in, &inLeft, &outAt, &outLeft);
        written = size_t(outAt - text.data());
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            text.resize(text.size() * 2);
        } else { // EILSEQ or EINVAL: a byte the encoding has no character for
            ++undecodable;
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    text.resize(int(written));
    int unlikely = 0;
    const QVector<uint> decoded = QString::fromUtf8(text).toUcs4();
    for (uint c : decoded)
        unlikely += isUnlikely(char32_t(c)) ? 1 : 0;
    // Latin text has its accented letters one or two at a time; long runs of them are the bytes
    // of another script (GB18030, Big5, Shift_JIS) read one by one.
    static const QStringList latin = {QStringLiteral("1250"),    QStringLiteral("1252"),
                                      QStringLiteral("1254"),    QStringLiteral("8859-1"),
                                      QStringLiteral("8859-2"),  QStringLiteral("8859-9"),
                                      QStringLiteral("8859-15"), QStringLiteral("LATIN")};
    if (std::any_of(latin.begin(), latin.end(), [&](const QString &n) {
            return name.toUpper().endsWith(n) || name.toUpper().startsWith(n);
        })) {
        int nonAscii = 0, inRuns = 0;
        for (int i = 0; i < decoded.size();) {
            int run = 0;
            while (i + run < decoded.size() && decoded[i + run] >= 0x80)
                ++run;
            nonAscii += run;
            if (run >= 3)
                inRuns += run;
            i += qMax(run, 1);
        }
        if (nonAscii > 0 && inRuns * 2 > nonAscii)
            unlikely += inRuns;
    }
    bool nonAscii = std::any_of(bytes->begin(), bytes->end(), [](char c) { return c & 0x80; });
    if (nonAscii && isValidUtf8(*bytes)) {
        *reason = tr("the file is UTF-8, not %1; import it without choosing an encoding").arg(name);
        return false;
    }
    if (undecodable + unlikely > 0) {
        *reason = tr("it does not read as %1 (%n character(s) cannot be right); try one of %2",
                     undecodable + unlikely)
                      .arg(name, encodingNames());
        return false;
    }
    *bytes = std::move(text);
    return true;
}

// A cue as SubRip and WebVTT files lay it out, before its text is decoded.
struct RawCue
{
    qint64 startMs = 0;
    qint64 endMs = 0;
    QByteArray text;
    int line = 0;
    QString skip;        // why it is left out, when it is
    QByteArray settings; // what follows the times on their line (WebVTT's cue settings)
};

// One line of the text, without its line end.
struct Line
{
    const char *begin;
    const char *end;
    bool isBlank() const
    {
        return std::all_of(begin, end, [](char c) { return c == ' ' || c == '\t'; });
    }
    bool isEmpty() const { return begin == end; }
    QByteArray bytes() const { return QByteArray(begin, int(end - begin)); }
    bool startsWith(const char *word) const
    {
        const size_t n = strlen(word);
        return size_t(end - begin) >= n && memcmp(begin, word, n) == 0;
    }
    bool contains(const char *word) const
    {
        const size_t n = strlen(word);
        return std::search(begin, end, word, word + n) != end;
    }
};

std::vector<Line> splitLines(const QByteArray &text)
{
    std::vector<Line> lines;
    const char *at = text.constData();
    const char *const end = at + text.size();
    // Counted first: a film has millions of lines, and growing the vector held it twice.
    lines.reserve(size_t(std::count(at, end, '\n')) + 1);
    while (at < end) {
        const char *next = static_cast<const char *>(memchr(at, '\n', size_t(end - at)));
        const char *stop = next ? next : end;
        const char *trimmed = stop;
        if (trimmed > at && trimmed[-1] == '\r')
            --trimmed;
        lines.push_back({at, trimmed});
        at = next ? next + 1 : end;
    }
    return lines;
}

// Times beyond this are not a film's: a file that says so is wrong, and its cue is reported.
constexpr qint64 MaxTimeMs = 10000LL * 3600 * 1000 - 1;

enum class TimeParse { Ok, Negative, Absurd, Bad };

// "[-]hh:mm:ss,mmm" or "mm:ss.mmm" at s; moves s past it.
TimeParse parseTime(const char *&s, const char *end, qint64 *ms)
{
    while (s < end && (*s == ' ' || *s == '\t'))
        ++s;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+'))
        negative = *s++ == '-';
    qint64 fields[3] = {0, 0, 0};
    int count = 0;
    bool absurd = false;
    for (;;) {
        int digits = 0;
        qint64 v = 0;
        while (s < end && *s >= '0' && *s <= '9') {
            if (++digits <= 12)
                v = v * 10 + (*s - '0');
            ++s;
        }
        if (digits == 0 || count == 3)
            return TimeParse::Bad;
        absurd = absurd || digits > 9;
        fields[count++] = v;
        if (s < end && *s == ':') {
            ++s;
            continue;
        }
        break;
    }
    if (count < 2 || s >= end || (*s != ',' && *s != '.'))
        return TimeParse::Bad;
    ++s;
    qint64 fraction = 0;
    int digits = 0;
    while (s < end && *s >= '0' && *s <= '9') {
        if (digits < 3)
            fraction = fraction * 10 + (*s - '0');
        ++digits, ++s;
    }
    if (digits == 0)
        return TimeParse::Bad;
    for (int i = digits; i < 3; ++i)
        fraction *= 10;
    const qint64 hours = count == 3 ? fields[0] : 0;
    const qint64 minutes = fields[count - 2], seconds = fields[count - 1];
    if (absurd || hours > MaxTimeMs / 3600000)
        return TimeParse::Absurd;
    *ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction;
    if (*ms > MaxTimeMs)
        return TimeParse::Absurd;
    if (negative) {
        *ms = -*ms;
        return TimeParse::Negative;
    }
    return TimeParse::Ok;
}

// A line that holds a cue's times: the text before "-->" starts with a digit or a sign.
bool isTimingLine(const Line &line)
{
    const char *s = line.begin;
    while (s < line.end && (*s == ' ' || *s == '\t'))
        ++s;
    return s < line.end && ((*s >= '0' && *s <= '9') || *s == '-' || *s == '+') &&
           line.contains("-->");
}

// The times of a timing line; a cue that starts before zero starts at zero, with a note.
RawCue parseTiming(const Line &line, int number, std::vector<Skipped> *notes)
{
    RawCue cue;
    cue.line = number;
    const char *s = line.begin;
    const TimeParse start = parseTime(s, line.end, &cue.startMs);
    while (s < line.end && (*s == ' ' || *s == '\t'))
        ++s;
    const bool arrow = line.end - s >= 3 && memcmp(s, "-->", 3) == 0;
    if (arrow)
        s += 3;
    const TimeParse end = arrow ? parseTime(s, line.end, &cue.endMs) : TimeParse::Bad;
    if (start == TimeParse::Bad || end == TimeParse::Bad) {
        cue.skip = tr("its times cannot be read");
    } else if (start == TimeParse::Absurd || end == TimeParse::Absurd) {
        cue.skip = tr("its times lie beyond 9999:59:59, which no film reaches");
    } else if (end == TimeParse::Negative || cue.endMs <= 0) {
        cue.skip = tr("it ends before 0");
    } else if (start == TimeParse::Negative) {
        notes->push_back({number, tr("it starts before 0; it starts at 0")});
        cue.startMs = 0;
    }
    if (end != TimeParse::Bad)
        cue.settings = QByteArray(s, int(line.end - s)).trimmed();
    return cue;
}

// Text lines joined as the file's reader hands them to FFmpeg's decoder; blank lines at the
// ends belong to the file's layout. SubRip readers drop those and the spaces that end a line;
// a WebVTT block has no empty lines.
QByteArray joinText(const std::vector<Line> &lines, size_t from, size_t to, bool trimEnds)
{
    while (trimEnds && to > from && lines[to - 1].isBlank())
        --to;
    while (trimEnds && from < to && lines[from].isBlank())
        ++from;
    QByteArray text;
    for (size_t i = from; i < to; ++i) {
        if (i > from)
            text += '\n';
        const Line &l = lines[i];
        const char *e = l.end;
        while (trimEnds && e > l.begin && (e[-1] == ' ' || e[-1] == '\t'))
            --e;
        text.append(l.begin, int(e - l.begin));
    }
    return text;
}

bool isNumberLine(const Line &line)
{
    const char *s = line.begin, *e = line.end;
    while (s < e && (*s == ' ' || *s == '\t'))
        ++s;
    while (e > s && (e[-1] == ' ' || e[-1] == '\t'))
        --e;
    return s < e && std::all_of(s, e, [](char c) { return c >= '0' && c <= '9'; });
}

// SubRip: a cue is its timing line (maybe after its number) and every line up to the next one.
std::vector<RawCue> parseSubRip(const std::vector<Line> &lines, std::vector<Skipped> *notes)
{
    std::vector<RawCue> cues;
    std::vector<size_t> timings;
    for (size_t i = 0; i < lines.size(); ++i)
        if (isTimingLine(lines[i]))
            timings.push_back(i);
    cues.reserve(timings.size());
    for (size_t k = 0; k < timings.size(); ++k) {
        const size_t at = timings[k];
        size_t to = k + 1 < timings.size() ? timings[k + 1] : lines.size();
        // The next cue's number belongs to it.
        if (k + 1 < timings.size() && to > at + 1 && isNumberLine(lines[to - 1]))
            --to;
        RawCue cue = parseTiming(lines[at], int(at + 1), notes);
        cue.text = joinText(lines, at + 1, to, true);
        cues.push_back(std::move(cue));
    }
    return cues;
}

// WebVTT: blocks between empty lines; a cue's block has its times on the first or second line.
// NOTE, STYLE and REGION blocks carry no text to show.
std::vector<RawCue> parseWebVtt(const std::vector<Line> &lines, std::vector<Skipped> *notes)
{
    std::vector<RawCue> cues;
    size_t i = 0;
    while (i < lines.size() && !lines[i].isEmpty()) // the header
        ++i;
    while (i < lines.size()) {
        if (lines[i].isEmpty()) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < lines.size() && !lines[end].isEmpty())
            ++end;
        size_t timing = lines[i].contains("-->")                      ? i
                        : i + 1 < end && lines[i + 1].contains("-->") ? i + 1
                                                                      : end;
        if (timing < end) {
            RawCue cue = parseTiming(lines[timing], int(timing + 1), notes);
            cue.text = joinText(lines, timing + 1, end, false);
            cues.push_back(std::move(cue));
        } else if (!lines[i].startsWith("NOTE") && !lines[i].startsWith("STYLE") &&
                   !lines[i].startsWith("REGION")) {
            RawCue cue;
            cue.line = int(i + 1);
            cue.skip = tr("it has no times");
            cues.push_back(std::move(cue));
        }
        i = end;
    }
    return cues;
}

// Line numbers (1-based) of byte positions in text; 0 for an unknown position.
std::vector<int> linesAt(const QByteArray &text, const std::vector<qint64> &positions)
{
    std::vector<int> lines(positions.size(), 0);
    std::vector<size_t> order(positions.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return positions[a] < positions[b]; });
    size_t next = 0;
    while (next < order.size() && positions[order[next]] < 0)
        ++next;
    int line = 1;
    for (qint64 at = 0; next < order.size(); ++at) {
        while (next < order.size() && positions[order[next]] <= at)
            lines[order[next++]] = line;
        if (at >= text.size())
            break;
        if (text[int(at)] == '\n')
            ++line;
    }
    while (next < order.size())
        lines[order[next++]] = line;
    return lines;
}

struct MemoryFile
{
    const QByteArray *bytes;
    qint64 at = 0;
};

int readMemory(void *opaque, uint8_t *buffer, int size)
{
    auto *m = static_cast<MemoryFile *>(opaque);
    const int n = int(qMin<qint64>(size, m->bytes->size() - m->at));
    if (n <= 0)
        return AVERROR_EOF;
    memcpy(buffer, m->bytes->constData() + m->at, size_t(n));
    m->at += n;
    return n;
}

int64_t seekMemory(void *opaque, int64_t offset, int whence)
{
    auto *m = static_cast<MemoryFile *>(opaque);
    if (whence & AVSEEK_SIZE)
        return m->bytes->size();
    whence &= ~AVSEEK_FORCE;
    const qint64 base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes->size() : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return AVERROR(EINVAL);
    const qint64 to = base + offset;
    if (to < 0 || to > m->bytes->size())
        return AVERROR(EINVAL);
    m->at = to;
    return to;
}

// An ASS script's fonts in a cue: the style's face and size (in the script's units), and the
// face and size that \fn and \fs give all of the cue's text, if they do.
struct ScriptFonts
{
    QString styleFace;
    double styleSize = 0;
    QString wholeFace;
    double wholeSize = 0;
};

// Takes the face and size that cover every visible character of the runs out of them, into
// fonts; a run in the style's own face or size has none of its own.
void takeWholeFont(std::vector<kxa::markup::Run> *runs, ScriptFonts *fonts)
{
    bool any = false, sameFace = true, sameSize = true;
    QString face;
    double size = 0;
    for (kxa::markup::Run &run : *runs) {
        kxa::markup::Format &f = run.format;
        if (!f.face.isEmpty() && f.face.compare(fonts->styleFace, Qt::CaseInsensitive) == 0)
            f.face.clear();
        if (f.size > 0 && qAbs(f.size - fonts->styleSize) < 1e-6)
            f.size = 0;
        if (std::all_of(run.text.begin(), run.text.end(), [](QChar c) { return c.isSpace(); }))
            continue;
        if (!any) {
            face = f.face;
            size = f.size;
            any = true;
        }
        sameFace = sameFace && f.face == face;
        sameSize = sameSize && f.size == size;
    }
    fonts->wholeFace = any && sameFace ? face : QString();
    fonts->wholeSize = any && sameSize ? size : 0;
    if (fonts->wholeFace.isEmpty() && fonts->wholeSize <= 0)
        return;
    std::vector<kxa::markup::Run> left;
    for (kxa::markup::Run &run : *runs) {
        if (!fonts->wholeFace.isEmpty())
            run.format.face.clear();
        if (fonts->wholeSize > 0)
            run.format.size = 0;
        if (!left.empty() && left.back().format == run.format)
            left.back().text += run.text;
        else
            left.push_back(std::move(run));
    }
    *runs = std::move(left);
}

// A cue from its text as a decoder hands it over in ASS; asPlayers for an ASS script's own text.
// What covers all of the text (bold, italic, underline, strike-out and, in a script with
// styles, one colour, one face and one size) becomes the cue's own; what covers only part of it
// stays in the cue's markup. Text in styleColor (invalid: no styles) counts as uncoloured. The
// colour that covers it all, if one does, goes to wholeColor, and with fonts the face and size;
// lostTags tells that partial formatting was left out because the text itself reads as tags.
Cue cueFromAss(const QString &ass, qint64 startMs, qint64 endMs, bool asPlayers,
               const QColor &styleColor, QColor *wholeColor, bool *lostTags,
               ScriptFonts *fonts = nullptr)
{
    asstext::Plain plain = asstext::toPlain(ass, asPlayers);
    Cue cue;
    cue.startMs = startMs;
    cue.endMs = endMs;
    if (styleColor.isValid())
        for (kxa::markup::Run &run : plain.runs)
            if (run.format.color.isValid() && run.format.color.rgb() == styleColor.rgb())
                run.format.color = QColor();
    if (fonts)
        takeWholeFont(&plain.runs, fonts);
    // Formats without styles have no colour for a whole cue, and their export writes none: a
    // colour stays a tag there.
    const kxa::markup::Format whole = inlinetags::takeWhole(&plain.runs, styleColor.isValid());
    cue.bold = whole.bold;
    cue.italic = whole.italic;
    cue.underline = whole.underline;
    cue.strikeOut = whole.strikeOut;
    *wholeColor = whole.color;
    *lostTags = false;
    if (inlinetags::hasFormat(plain.runs)) {
        if (inlinetags::holdsTags(plain.text))
            *lostTags = true;
        else
            cue.markup = inlinetags::toMarkup(plain.runs);
    }
    cue.text = std::move(plain.text);
    return cue;
}

// A cue's colour: the one that covers its whole text, else the style's. A cue that has neither
// keeps no look of its own.
void setWholeColor(Rare<CueLook> *look, const QColor &whole, const QColor &styleColor)
{
    if (whole.isValid()) {
        CueLook &l = look->edit();
        l.primary.setRgb(whole.red(), whole.green(), whole.blue(), l.primary.alpha());
        l.hasColour = true;
    } else if (styleColor.isValid()) {
        CueLook &l = look->edit();
        l.primary.setRgb(styleColor.red(), styleColor.green(), styleColor.blue(),
                         l.primary.alpha());
    } else if ((*look)->hasColour) {
        look->edit().hasColour = false;
    }
}

QString lostTagsNote()
{
    return tr("its text reads as tags; its partial bold, italic, underline, strike-out and "
              "colours are left out");
}

// A cue from an event of an ASS script ("ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,
// Effect,Text") or of another format its decoder turned into one; text is the event's text.
Cue cueOfEvent(const AssScript &styles, const QString &event, const QString &text, bool script,
               qint64 start, qint64 end, QStringList *unsupported, bool *lostTags)
{
    // A script's \fn and \fs are read with its text: over all of it they are the cue's look,
    // over part of it its runs'.
    CueLook look = lookOfEvent(styles, event, unsupported, script);
    QString ass = text;
    // The style's own bold, italic, underline and strike-out, before the text's tags.
    if (look.bold || look.italic || look.underline || look.strikeOut)
        ass.prepend(QStringLiteral("{\\b%1\\i%2\\u%3\\s%4}")
                        .arg(int(look.bold))
                        .arg(int(look.italic))
                        .arg(int(look.underline))
                        .arg(int(look.strikeOut)));
    QColor styleColor;
    ScriptFonts fonts;
    if (script) {
        const int head = event.size() - asstext::eventText(event).size();
        const CueLook style = lookOfEvent(styles, event.left(head), nullptr);
        styleColor = style.primary;
        fonts.styleFace = style.family;
        fonts.styleSize = style.size * styles.playRes.height();
    }
    QColor wholeColor;
    Cue cue = cueFromAss(ass, start, end, script, styleColor, &wholeColor, lostTags,
                         script ? &fonts : nullptr);
    if (!fonts.wholeFace.isEmpty()) {
        look.family = fonts.wholeFace;
        look.styled = true;
    }
    if (fonts.wholeSize > 0) {
        look.size = fonts.wholeSize / styles.playRes.height();
        look.styled = true;
    }
    if (script && styles.playRes.height() > 0)
        look.runSizeUnit = 1 / styles.playRes.height();
    cue.look = look;
    setWholeColor(&cue.look, wholeColor, styleColor);
    return cue;
}

// The first event whole, its style and margins included.
QString assEventOf(const AVSubtitle &sub, int got)
{
    for (unsigned i = 0; got && i < sub.num_rects; ++i)
        if (sub.rects[i]->type == SUBTITLE_ASS && sub.rects[i]->ass)
            return QString::fromUtf8(sub.rects[i]->ass);
    return QString();
}

// What of a cue's look a caption cannot show, as a note on its line.
void noteUnsupported(const QStringList &unsupported, int line, std::vector<Skipped> *notes)
{
    if (!unsupported.isEmpty())
        notes->push_back(
            {line,
             tr("a caption cannot show %1; left out").arg(unsupported.join(QLatin1String(", ")))});
}

QString assOf(const AVSubtitle &sub, int got)
{
    QString ass;
    for (unsigned i = 0; got && i < sub.num_rects; ++i) {
        if (sub.rects[i]->type != SUBTITLE_ASS || !sub.rects[i]->ass)
            continue;
        if (!ass.isEmpty())
            ass += QLatin1String("\\N");
        ass += asstext::eventText(QString::fromUtf8(sub.rects[i]->ass));
    }
    return ass;
}

// Checks a cue's times and text; the reason it is left out, or an empty string.
QString rejection(qint64 start, qint64 end, const Cue &cue)
{
    if (start < 0)
        return tr("it starts before zero");
    if (end < start)
        return tr("it ends before it starts");
    if (end == start)
        return tr("it ends where it starts");
    if (cue.text.trimmed().isEmpty())
        return tr("it has no text");
    return QString();
}

// SubRip and WebVTT, laid out by us, their text decoded by FFmpeg's decoder for the format.
bool decodeRaw(std::vector<RawCue> raw, AVCodecID codecId, ReadResult *result, Progress *p,
               QString *reason)
{
    // As FFmpeg's demuxers do: in playing order, and a cue that ends before it starts lasts
    // until the next one starts.
    // Filtered in place and sorted only when out of order: a film's cues are held once.
    std::vector<RawCue> kept = std::move(raw);
    size_t keptCount = 0;
    for (RawCue &c : kept) {
        if (!c.skip.isEmpty())
            result->skipped.push_back({c.line, c.skip});
        else if (&kept[keptCount++] != &c)
            kept[keptCount - 1] = std::move(c);
    }
    kept.resize(keptCount);
    const auto byStart = [](const RawCue &a, const RawCue &b) { return a.startMs < b.startMs; };
    if (!std::is_sorted(kept.begin(), kept.end(), byStart))
        std::stable_sort(kept.begin(), kept.end(), byStart);
    for (size_t k = 0; k + 1 < kept.size(); ++k)
        if (kept[k].endMs < kept[k].startMs)
            kept[k].endMs = kept[k + 1].startMs;

    const AVCodec *codec = avcodec_find_decoder(codecId);
    if (!codec) {
        *reason = av::errorText(AVERROR_DECODER_NOT_FOUND);
        return false;
    }
    std::unique_ptr<AVCodecContext, av::CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder) {
        *reason = av::errorText(AVERROR(ENOMEM));
        return false;
    }
    decoder->pkt_timebase = {1, 1000};
    int r = avcodec_open2(decoder.get(), codec, nullptr);
    if (r < 0) {
        *reason = av::errorText(r);
        return false;
    }
    std::unique_ptr<AVPacket, av::PacketFreer> packet(av_packet_alloc());
    if (!packet) {
        *reason = av::errorText(AVERROR(ENOMEM));
        return false;
    }
    result->cues.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        if (p->isCancelled()) {
            *reason = tr("cancelled");
            return false;
        }
        if ((i & 255) == 0)
            p->set(qint64(kept.size()) + qint64(i) * (ReadShare - 1),
                   qint64(kept.size()) * ReadShare);
        RawCue &c = kept[i];
        if (c.text.isEmpty()) {
            result->skipped.push_back({c.line, tr("it has no text")});
            continue;
        }
        av_packet_unref(packet.get());
        r = av_new_packet(packet.get(), c.text.size());
        if (r < 0) {
            *reason = av::errorText(r);
            return false;
        }
        memcpy(packet->data, c.text.constData(), size_t(c.text.size()));
        packet->pts = packet->dts = c.startMs;
        packet->duration = c.endMs - c.startMs;
        AVSubtitle sub{};
        int got = 0;
        r = avcodec_decode_subtitle2(decoder.get(), &sub, &got, packet.get());
        std::unique_ptr<AVSubtitle, void (*)(AVSubtitle *)> freeSub(&sub, avsubtitle_free);
        if (r < 0) {
            result->skipped.push_back({c.line, av::errorText(r)});
            continue;
        }
        // One event is the rule; its text is read from it, not decoded twice.
        const QString event = codecId == AV_CODEC_ID_SUBRIP ? assEventOf(sub, got) : QString();
        const bool single = got && sub.num_rects == 1 && !event.isEmpty();
        QColor wholeColor;
        bool lostTags = false;
        Cue cue = cueFromAss(single ? asstext::eventText(event) : assOf(sub, got), c.startMs,
                             c.endMs, false, QColor(), &wholeColor, &lostTags);
        const QString why = rejection(c.startMs, c.endMs, cue);
        if (!why.isEmpty()) {
            result->skipped.push_back({c.line, why});
            continue;
        }
        cue.line = c.line;
        if (codecId == AV_CODEC_ID_WEBVTT) {
            if (!c.settings.trimmed().isEmpty())
                cue.look = lookOfWebVttSettings(c.settings);
        } else {
            // SubRip's {\anN} and <font color>, as its decoder hands them over. Without a block
            // the event looks as the default style does.
            if (event.contains(QLatin1Char('{'))) {
                QStringList unsupported;
                static const AssScript noScript;
                cue.look = lookOfEvent(noScript, event, &unsupported, true);
                noteUnsupported(unsupported, c.line, &result->notes);
            }
            setWholeColor(&cue.look, wholeColor, QColor());
        }
        if (lostTags)
            result->notes.push_back({c.line, lostTagsNote()});
        c.text = QByteArray();
        result->cues.push_back(std::move(cue));
    }
    return true;
}

// Every other text format, through FFmpeg's demuxers, fed from memory.
bool readWithFfmpeg(const QString &path, const QByteArray &text, ReadResult *result, Progress *p,
                    QString *reason)
{
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw) {
        *reason = av::errorText(AVERROR(ENOMEM));
        return false;
    }
    raw->interrupt_callback = {interrupted, p};
    MemoryFile memory{&text};
    constexpr int IoBufferSize = 64 * 1024;
    auto *ioBuffer = static_cast<unsigned char *>(av_malloc(IoBufferSize));
    av::Io io(ioBuffer ? avio_alloc_context(ioBuffer, IoBufferSize, 0, &memory, readMemory, nullptr,
                                            seekMemory)
                       : nullptr);
    if (!io) {
        av_free(ioBuffer);
        avformat_free_context(raw);
        *reason = av::errorText(AVERROR(ENOMEM));
        return false;
    }
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The name only helps FFmpeg guess the format; nothing is opened by it.
    int r = avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (r < 0) { // avformat_open_input frees the context on failure
        *reason = p->isCancelled() ? tr("cancelled") : av::errorText(r);
        return false;
    }
    av::Format format(raw);

    const AVCodec *codec = nullptr;
    const int streamIndex =
        av_find_best_stream(format.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, &codec, 0);
    if (streamIndex == AVERROR_STREAM_NOT_FOUND) {
        *reason = tr("it holds no subtitles (FFmpeg reads it as %1)")
                      .arg(QString::fromUtf8(format->iformat->long_name ? format->iformat->long_name
                                                                        : format->iformat->name));
        return false;
    }
    if (streamIndex < 0) {
        *reason = av::errorText(streamIndex);
        return false;
    }
    AVStream *stream = format->streams[streamIndex];
    const AVCodecDescriptor *descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    if (!descriptor || !(descriptor->props & AV_CODEC_PROP_TEXT_SUB)) {
        *reason = tr("its subtitles are pictures, not text");
        return false;
    }
    std::unique_ptr<AVCodecContext, av::CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder) {
        *reason = av::errorText(AVERROR(ENOMEM));
        return false;
    }
    r = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (r >= 0) {
        decoder->pkt_timebase = stream->time_base;
        r = avcodec_open2(decoder.get(), codec, nullptr);
    }
    if (r < 0) {
        *reason = av::errorText(r);
        return false;
    }
    std::unique_ptr<AVPacket, av::PacketFreer> packet(av_packet_alloc());
    if (!packet) {
        *reason = av::errorText(AVERROR(ENOMEM));
        return false;
    }
    const qint64 total = qMax<qint64>(1, text.size());
    std::vector<qint64> cuePositions, skippedPositions, notePositions;
    std::vector<Skipped> notes;
    // An ASS or SSA script's styles give its cues their look.
    const bool script = stream->codecpar->codec_id == AV_CODEC_ID_ASS ||
                        stream->codecpar->codec_id == AV_CODEC_ID_SSA;
    const AssScript styles = script ? parseAssScript(text) : AssScript();
    auto skip = [&](qint64 pos, const QString &why) {
        result->skipped.push_back({0, why});
        skippedPositions.push_back(pos);
    };
    for (;;) {
        if (p->isCancelled()) {
            *reason = tr("cancelled");
            return false;
        }
        r = av_read_frame(format.get(), packet.get());
        if (r == AVERROR_EOF)
            break;
        if (r < 0) {
            *reason = p->isCancelled() ? tr("cancelled") : av::errorText(r);
            return false;
        }
        std::unique_ptr<AVPacket, void (*)(AVPacket *)> unref(packet.get(), av_packet_unref);
        if (packet->stream_index != streamIndex)
            continue;
        const qint64 pos = packet->pos;
        if (pos > 0)
            p->set(total + pos * (ReadShare - 1), total * ReadShare);

        AVSubtitle sub{};
        int got = 0;
        r = avcodec_decode_subtitle2(decoder.get(), &sub, &got, packet.get());
        std::unique_ptr<AVSubtitle, void (*)(AVSubtitle *)> freeSub(&sub, avsubtitle_free);
        if (r < 0) {
            skip(pos, av::errorText(r));
            continue;
        }
        if (packet->pts == AV_NOPTS_VALUE) {
            skip(pos, tr("it has no start time"));
            continue;
        }
        const qint64 start = av_rescale_q(packet->pts, stream->time_base, {1, 1000});
        const qint64 end =
            av_rescale_q(packet->pts + packet->duration, stream->time_base, {1, 1000});
        QStringList unsupported;
        bool lostTags = false;
        Cue cue = cueOfEvent(styles, assEventOf(sub, got), assOf(sub, got), script, start, end,
                             &unsupported, &lostTags);
        QString why = rejection(start, end, cue);
        if (why.isEmpty() && packet->duration < 0)
            why = tr("it ends before it starts");
        if (why.isEmpty() && end > MaxTimeMs)
            why = tr("its times lie beyond 9999:59:59, which no film reaches");
        if (!why.isEmpty()) {
            skip(pos, why);
            continue;
        }
        result->cues.push_back(std::move(cue));
        cuePositions.push_back(pos);
        if (!unsupported.isEmpty()) {
            noteUnsupported(unsupported, 0, &notes);
            notePositions.push_back(pos);
        }
        if (lostTags) {
            notes.push_back({0, lostTagsNote()});
            notePositions.push_back(pos);
        }
    }
    const std::vector<int> cueLines = linesAt(text, cuePositions);
    for (size_t i = 0; i < result->cues.size(); ++i)
        result->cues[i].line = cueLines[i];
    const std::vector<int> skippedLines = linesAt(text, skippedPositions);
    for (size_t i = 0; i < result->skipped.size(); ++i)
        result->skipped[i].line = skippedLines[i];
    const std::vector<int> noteLines = linesAt(text, notePositions);
    for (size_t i = 0; i < notes.size(); ++i) {
        notes[i].line = noteLines[i];
        result->notes.push_back(std::move(notes[i]));
    }
    return true;
}

// ASS events that start before 0: FFmpeg reads "-0:00:01.00" as one second in. They start at 0,
// noted; one that ends before 0 is left out. Line breaks stay where they are.
QByteArray clipAssTimes(const QByteArray &text, std::vector<Skipped> *notes,
                        std::vector<Skipped> *skipped)
{
    if (!text.contains("Dialogue:") || !text.contains(",-"))
        return text;
    QByteArray out;
    out.reserve(text.size());
    int number = 0;
    for (const Line &line : splitLines(text)) {
        ++number;
        QByteArray bytes = line.bytes();
        const char *s = line.begin;
        while (s < line.end && (*s == ' ' || *s == '\t'))
            ++s;
        const int at = int(s - line.begin);
        if (bytes.mid(at, 9) == "Dialogue:") {
            const int first = bytes.indexOf(',', at);
            const int second = first < 0 ? -1 : bytes.indexOf(',', first + 1);
            const int third = second < 0 ? -1 : bytes.indexOf(',', second + 1);
            if (third > 0) {
                const QByteArray start = bytes.mid(first + 1, second - first - 1).trimmed();
                const QByteArray end = bytes.mid(second + 1, third - second - 1).trimmed();
                if (end.startsWith('-')) {
                    bytes[at] = ';'; // a comment line
                    skipped->push_back({number, tr("it ends before 0")});
                } else if (start.startsWith('-')) {
                    bytes.replace(first + 1, second - first - 1, "0:00:00.00");
                    notes->push_back({number, tr("it starts before 0; it starts at 0")});
                }
            }
        }
        out += bytes;
        out += '\n';
    }
    return out;
}

// An ASS or SSA script: its first line that is not blank opens a section, and it has events.
bool isAssScript(const std::vector<Line> &lines)
{
    size_t i = 0;
    while (i < lines.size() && lines[i].isBlank())
        ++i;
    if (i == lines.size() || !QByteArray(lines[i].bytes()).trimmed().startsWith('['))
        return false;
    return std::any_of(lines.begin() + qint64(i), lines.end(),
                       [](const Line &l) { return l.bytes().trimmed().toLower() == "[events]"; });
}

// "h:mm:ss.cc" as players read it: the digits after the point count hundredths, whatever their
// number. False when the time cannot be read.
bool parseAssTime(QByteArray text, qint64 *ms, bool *negative)
{
    text = text.trimmed();
    *negative = text.startsWith('-');
    if (*negative)
        text.remove(0, 1);
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 3)
        return false;
    const int point = parts[2].indexOf('.');
    const QByteArray seconds = point < 0 ? parts[2] : parts[2].left(point);
    const QByteArray fraction = point < 0 ? QByteArray("0") : parts[2].mid(point + 1);
    bool ok[4] = {};
    const qint64 h = parts[0].toLongLong(&ok[0]);
    const qint64 m = parts[1].toLongLong(&ok[1]);
    const qint64 sec = seconds.toLongLong(&ok[2]);
    const qint64 cs = fraction.isEmpty() ? 0 : fraction.toLongLong(&ok[3]);
    if (fraction.isEmpty())
        ok[3] = true;
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || h < 0 || m < 0 || sec < 0 || cs < 0 ||
        h > MaxTimeMs / 3600000 || m > 1000000 || sec > 1000000 || cs > 1000000)
        return false;
    *ms = ((h * 60 + m) * 60 + sec) * 1000 + cs * 10;
    return true;
}

// The events of an ASS (v4+) or SSA (v4) script, read the way players read them: the Format
// line names the columns, the text is the last and may hold commas, Comment lines and other
// kinds of events are not shown. Styles and the play resolution give each cue its look.
bool readAssScript(const QByteArray &text, ReadResult *result, Progress *p, QString *reason)
{
    const AssScript styles = parseAssScript(text);
    const std::vector<Line> lines = splitLines(text);
    QByteArray section;
    QList<QByteArray> columns;
    bool legacy = false; // SSA: "Marked" where ASS has "Layer"
    const qint64 total = qMax<qint64>(1, qint64(lines.size()));
    for (size_t n = 0; n < lines.size(); ++n) {
        if ((n & 1023) == 0) {
            if (p->isCancelled()) {
                *reason = tr("cancelled");
                return false;
            }
            p->set(total + qint64(n) * (ReadShare - 1), total * ReadShare);
        }
        const int number = int(n + 1);
        // Spaces that end an event's text are its own.
        QByteArray line = lines[n].bytes();
        int indent = 0;
        while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t'))
            ++indent;
        line.remove(0, indent);
        if (line.startsWith('[')) {
            section = line.trimmed().toLower();
            if (section == "[v4 styles]")
                legacy = true;
            continue;
        }
        if (section != "[events]")
            continue;
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray kind = line.left(colon).trimmed();
        if (kind.compare("Format", Qt::CaseInsensitive) == 0) {
            columns.clear();
            for (const QByteArray &c : line.mid(colon + 1).split(','))
                columns << c.trimmed().toLower();
            continue;
        }
        if (kind.compare("Dialogue", Qt::CaseInsensitive) != 0)
            continue; // Comment, Picture, Sound, Movie, Command: nothing to show
        if (columns.isEmpty()) {
            const char *ass = "layer,start,end,style,name,marginl,marginr,marginv,effect,text";
            const char *ssa = "marked,start,end,style,name,marginl,marginr,marginv,effect,text";
            columns = QByteArray(legacy ? ssa : ass).split(',');
        }
        const int textColumn = columns.indexOf("text");
        // The text is everything after the comma that ends the column before it.
        QList<QByteArray> values;
        int at = colon + 1;
        const int count = textColumn >= 0 ? textColumn : int(columns.size()) - 1;
        for (int c = 0; c < count; ++c) {
            const int comma = line.indexOf(',', at);
            if (comma < 0)
                break;
            values << line.mid(at, comma - at).trimmed();
            at = comma + 1;
        }
        if (values.size() < count || textColumn < 0) {
            result->skipped.push_back({number, tr("its fields do not match the Format line")});
            continue;
        }
        auto value = [&](const char *name) {
            const int i = columns.indexOf(name);
            return i >= 0 && i < values.size() ? values[i] : QByteArray();
        };
        qint64 start = 0, end = 0;
        bool startNegative = false, endNegative = false;
        if (!parseAssTime(value("start"), &start, &startNegative) ||
            !parseAssTime(value("end"), &end, &endNegative)) {
            result->skipped.push_back({number, tr("its times cannot be read")});
            continue;
        }
        if (endNegative && end > 0) {
            result->skipped.push_back({number, tr("it ends before 0")});
            continue;
        }
        if (startNegative && start > 0) {
            result->notes.push_back({number, tr("it starts before 0; it starts at 0")});
            start = 0;
        }
        if (start > MaxTimeMs || end > MaxTimeMs) {
            result->skipped.push_back(
                {number, tr("its times lie beyond 9999:59:59, which no film reaches")});
            continue;
        }
        // As FFmpeg's decoders hand an event over: ReadOrder, Layer, Style, Name, MarginL,
        // MarginR, MarginV, Effect, Text.
        const QString eventText = QString::fromUtf8(line.mid(at));
        const QString event =
            QString::fromUtf8(QByteArray::number(qulonglong(n)) + ',' + value("layer") + ',' +
                              value("style") + ',' + value("name") + ',' + value("marginl") + ',' +
                              value("marginr") + ',' + value("marginv") + ',' + value("effect") +
                              ',') +
            eventText;
        QStringList unsupported;
        bool lostTags = false;
        Cue cue = cueOfEvent(styles, event, eventText, true, start, end, &unsupported, &lostTags);
        const QString why = rejection(start, end, cue);
        if (!why.isEmpty()) {
            result->skipped.push_back({number, why});
            continue;
        }
        cue.line = number;
        result->cues.push_back(std::move(cue));
        noteUnsupported(unsupported, number, &result->notes);
        if (lostTags)
            result->notes.push_back({number, lostTagsNote()});
    }
    return true;
}

bool looksLikeSubRip(const std::vector<Line> &lines)
{
    size_t i = 0;
    while (i < lines.size() && lines[i].isBlank())
        ++i;
    if (i < lines.size() && isNumberLine(lines[i]))
        ++i;
    return i < lines.size() && isTimingLine(lines[i]);
}

} // namespace

QStringList characterEncodings()
{
    return {
        QStringLiteral("CP1252"),     QStringLiteral("ISO-8859-1"), QStringLiteral("ISO-8859-15"),
        QStringLiteral("CP1250"),     QStringLiteral("CP1251"),     QStringLiteral("KOI8-R"),
        QStringLiteral("ISO-8859-7"), QStringLiteral("CP1253"),     QStringLiteral("CP1254"),
        QStringLiteral("CP1255"),     QStringLiteral("CP1256"),     QStringLiteral("GB18030"),
        QStringLiteral("BIG5"),       QStringLiteral("SHIFT_JIS"),  QStringLiteral("EUC-JP"),
        QStringLiteral("EUC-KR"),     QStringLiteral("CP874")};
}

bool read(const QString &path, const QString &characterEncoding, ReadResult *out, QString *error,
          Progress *progress)
{
    Progress noProgress;
    Progress *p = progress ? progress : &noProgress;
    QByteArray bytes;
    QString reason;
    if (!readBytes(path, p, &bytes, &reason)) {
        if (error)
            *error = tr("Cannot import %1: %2").arg(QFileInfo(path).fileName(), reason);
        return false;
    }
    return readData(std::move(bytes), path, characterEncoding, out, error, p);
}

bool readData(QByteArray text, const QString &path, const QString &characterEncoding,
              ReadResult *out, QString *error, Progress *progress)
{
    const QString name = QFileInfo(path).fileName();
    QString reason;
    auto fail = [&] {
        if (error)
            *error = tr("Cannot import %1: %2").arg(name, reason);
        return false;
    };
    Progress noProgress;
    Progress *p = progress ? progress : &noProgress;
    if (text.size() > MaxFileBytes) {
        reason = tr("the file is %1 MB; subtitle files of up to %2 MB can be imported")
                     .arg(text.size() / (1024 * 1024))
                     .arg(MaxFileBytes / (1024 * 1024));
        return fail();
    }
    ReadResult result;
    if (!toUtf8(&text, characterEncoding, &result.characterEncoding, &reason))
        return fail();
    bool read = false;
    if (text.startsWith("WEBVTT") && (text.size() == 6 || text[6] == ' ' || text[6] == '\t' ||
                                      text[6] == '\n' || text[6] == '\r')) {
        std::vector<RawCue> raw = parseWebVtt(splitLines(text), &result.notes);
        // The cues hold their own text now.
        text = QByteArray();
        read = decodeRaw(std::move(raw), AV_CODEC_ID_WEBVTT, &result, p, &reason);
    } else {
        std::vector<Line> lines = splitLines(text);
        // A .srt file whose start is not a cue (a title, a stray line) is still SubRip when it
        // has times, as FFmpeg reads it when told the format.
        const bool subRipByName =
            QFileInfo(path).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0 &&
            std::any_of(lines.begin(), lines.end(), isTimingLine);
        if (subRipByName || looksLikeSubRip(lines)) {
            std::vector<RawCue> raw = parseSubRip(lines, &result.notes);
            lines = {};
            text = QByteArray();
            read = decodeRaw(std::move(raw), AV_CODEC_ID_SUBRIP, &result, p, &reason);
        } else if (isAssScript(lines)) {
            lines = {};
            read = readAssScript(text, &result, p, &reason);
        } else {
            lines = {};
            std::vector<Skipped> notes, skipped;
            text = clipAssTimes(text, &notes, &skipped);
            read = readWithFfmpeg(path, text, &result, p, &reason);
            result.notes.insert(result.notes.end(), notes.begin(), notes.end());
            result.skipped.insert(result.skipped.end(), skipped.begin(), skipped.end());
        }
    }
    if (!read)
        return fail();
    // Most files come in playing order; sorting them anyway took a copy of every cue.
    const auto byStart = [](const Cue &a, const Cue &b) { return a.startMs < b.startMs; };
    if (!std::is_sorted(result.cues.begin(), result.cues.end(), byStart))
        std::stable_sort(result.cues.begin(), result.cues.end(), byStart);
    auto byLine = [](const Skipped &a, const Skipped &b) { return a.line < b.line; };
    std::stable_sort(result.skipped.begin(), result.skipped.end(), byLine);
    std::stable_sort(result.notes.begin(), result.notes.end(), byLine);
    p->set(1, 1);
    *out = std::move(result);
    return true;
}

} // namespace subtitles
