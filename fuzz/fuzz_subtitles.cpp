// The subtitle reader on arbitrary bytes: cues that can become captions, or a clear error; never
// a crash or a hang.
//   byte 0: the file's name (.srt, .vtt, .ass, .sub) in bits 0-1 and the encoding chosen for it
//   (none, CP1252, GB18030, SHIFT_JIS) in bits 2-3; the rest: the file
#include "host/subtitles/subtitlereader.h"

#include <QCoreApplication>
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char *const names[] = {"f.srt", "f.vtt", "f.ass", "f.sub"};
    static const char *const encodings[] = {"", "CP1252", "GB18030", "SHIFT_JIS"};
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    subtitles::ReadResult result;
    QString error;
    if (!subtitles::readData(bytes, QString::fromLatin1(names[data[0] & 3]),
                             QString::fromLatin1(encodings[(data[0] >> 2) & 3]), &result, &error)) {
        // A refusal says why, in words a message box can lay out.
        if (error.isEmpty() || error.size() > 2000)
            __builtin_trap();
        return 0;
    }
    qint64 last = 0;
    for (const subtitles::Cue &cue : result.cues) {
        // In playing order, inside a film's length, each with something to show.
        if (cue.startMs < last || cue.startMs < 0 || cue.endMs <= cue.startMs ||
            cue.endMs >= 10000LL * 3600 * 1000 || cue.text.trimmed().isEmpty() || cue.line < 0)
            __builtin_trap();
        last = cue.startMs;
    }
    for (const auto &list : {result.skipped, result.notes})
        for (const subtitles::Skipped &s : list)
            if (s.reason.isEmpty() || s.line < 0)
                __builtin_trap();
    return 0;
}
