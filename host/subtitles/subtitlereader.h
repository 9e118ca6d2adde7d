#pragma once

#include "host/subtitles/cue.h"

#include <QStringList>

// Reads subtitle files (SubRip, WebVTT, ASS/SSA and whatever other text subtitles FFmpeg knows)
// through FFmpeg's demuxers and subtitle decoders.
namespace subtitles {

// A film's subtitles take a few hundred kilobytes; anything this large is no subtitle file.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

struct ReadResult
{
    std::vector<Cue> cues; // in the order the file plays them
    std::vector<Skipped> skipped;
};

// The encodings offered for files that are neither UTF-8 nor UTF-16, as iconv names them.
QStringList characterEncodings();

// Reads every cue that can be read. Cues without text, with a start below zero or an end that
// is not after the start, and cues the decoder rejects are skipped and listed with the line
// FFmpeg places them at (for SubRip and WebVTT the line with their times). FFmpeg's demuxers
// mend some faults themselves: a cue that ends before it starts, followed by another, lasts
// until the next one starts.
// False, with the file's name and FFmpeg's reason in error, when the file cannot be read at all,
// holds no text subtitles or was cancelled; out is then untouched. characterEncoding is
// FFmpeg's sub_charenc (empty: UTF-8, or UTF-16 with its byte order mark).
bool read(const QString &path, const QString &characterEncoding, ReadResult *out, QString *error,
          Progress *progress = nullptr);

} // namespace subtitles
