// The subtitle writers on arbitrary captions, read back by our reader: the same cues at the same
// times with the same styles, and each text the same, or, where the export said it could not
// keep it, the same to the eye.
//   byte 0: the format (SubRip, WebVTT, ASS) as its value modulo 3, bold in bit 2, italic in
//   bit 3, underline in bit 4; the rest: the captions' texts as UTF-8, separated by NUL bytes
#include "host/subtitles/subtitlereader.h"
#include "host/subtitles/subtitlewriter.h"

#include <QBuffer>
#include <cstdint>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Text as a person sees it: invisible word joiners, control characters and the layout of spaces
// and line breaks aside.
QString visible(const QString &text)
{
    QString out;
    for (QChar c : text) {
        const bool control = c.category() == QChar::Other_Control && c != QLatin1Char('\n') &&
                             c != QLatin1Char('\r') && c != QLatin1Char('\t');
        if (c.unicode() == 0x2060 || control)
            continue;
        out += c.unicode() == 0x00A0 ? QChar(QLatin1Char(' ')) : c;
    }
    return out.simplified();
}

[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s:\n%s\n", what, qPrintable(detail));
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    using subtitles::Format;
    const Format format = Format(data[0] % 3);
    static const char *const names[] = {"f.srt", "f.vtt", "f.ass"};
    const QList<QByteArray> texts =
        QByteArray(reinterpret_cast<const char *>(data) + 1, int(size - 1)).split('\0');
    std::vector<subtitles::Cue> cues;
    for (const QByteArray &bytes : texts) {
        subtitles::Cue cue;
        cue.text = QString::fromUtf8(bytes);
        // As the editor exports: captions that show nothing are no cues.
        if (!subtitles::hasVisibleText(cue.text) || cues.size() >= 200)
            continue;
        cue.startMs = 1000 + qint64(cues.size()) * 2000;
        cue.endMs = cue.startMs + 1500;
        cue.bold = data[0] & 4;
        cue.italic = data[0] & 8;
        cue.underline = data[0] & 16;
        cues.push_back(cue);
    }

    QBuffer file;
    file.open(QIODevice::WriteOnly);
    QString error;
    std::vector<subtitles::Skipped> altered;
    if (!subtitles::writeTo(&file, format, cues, QSize(1280, 720), &error, nullptr, &altered))
        fail("the export fails", error);
    subtitles::ReadResult back;
    if (!subtitles::readData(file.data(), QString::fromLatin1(names[int(format)]), QString(), &back,
                             &error)) {
        if (!cues.empty())
            fail("the export does not read back", error);
        return 0;
    }
    if (back.cues.size() != cues.size() || !back.skipped.empty() || !back.notes.empty())
        fail("cues lost or added", QString::fromUtf8(file.data()));
    std::vector<bool> changed(cues.size(), false);
    for (const subtitles::Skipped &a : altered) {
        if (a.line < 1 || size_t(a.line) > cues.size() || a.reason.isEmpty())
            fail("a change not said plainly", a.reason);
        changed[size_t(a.line - 1)] = true;
    }
    for (size_t i = 0; i < cues.size(); ++i) {
        const subtitles::Cue &in = cues[i], &out = back.cues[i];
        if (out.startMs != in.startMs || out.endMs != in.endMs || out.bold != in.bold ||
            out.italic != in.italic || out.underline != in.underline)
            fail("times or styles changed", out.text);
        if (changed[i] ? visible(out.text) != visible(in.text) : out.text != in.text)
            fail("text changed",
                 QString::fromUtf8(file.data()) + QLatin1String("\n->\n") + out.text);
    }
    return 0;
}
