#pragma once

#include "host/subtitles/cue.h"

#include <QSize>

class QIODevice;
#include <optional>

// Writes subtitle files in the forms FFmpeg's readers (and so most players) read back as the
// same cues with the same text.
namespace subtitles {

enum class Format { SubRip, WebVtt, Ass };

// By the file's extension: .srt, .vtt, .ass or .ssa (the latter written as ASS).
std::optional<Format> formatForPath(const QString &path);

// An ASS file's header with the canvas as play resolution, so that positions and sizes mean
// canvas pixels, and the given Style lines.
QByteArray assHeader(const QSize &canvas, const QByteArray &styles);

// Writes the cues sorted by start. The file is replaced only when it is complete; on failure
// or cancel the old file stays and error says why. Text a format has no way to hold exactly
// (an empty line in SubRip, a typed \N) is written in a harmless near form, and each such cue
// is listed in altered with its number in the file and what changed.
bool write(const QString &path, Format format, std::vector<Cue> cues, const QSize &canvas,
           QString *error, Progress *progress = nullptr, std::vector<Skipped> *altered = nullptr);
// The same into an open device; reason says why it failed.
bool writeTo(QIODevice *device, Format format, std::vector<Cue> cues, const QSize &canvas,
             QString *reason, Progress *progress = nullptr,
             std::vector<Skipped> *altered = nullptr);

// Whether a caption's text shows anything; captions without are left out of exports, as no
// format keeps a cue of nothing.
bool hasVisibleText(const QString &text);

} // namespace subtitles
