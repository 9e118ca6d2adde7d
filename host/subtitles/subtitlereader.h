#pragma once

#include "host/subtitles/cue.h"

#include <QStringList>

// Reads subtitle files (SubRip, WebVTT, ASS/SSA and whatever other text subtitles FFmpeg knows).
// The text is made UTF-8 first; SubRip and WebVTT are laid out here and only their cues' text
// goes through FFmpeg's decoders, other formats through FFmpeg's demuxers as well.
namespace subtitles {

// A film's subtitles take a few hundred kilobytes; anything this large is no subtitle file.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

struct ReadResult
{
    std::vector<Cue> cues; // in the order the file plays them
    std::vector<Skipped> skipped;
    std::vector<Skipped> notes; // cues read, but not quite as the file has them
    // The encoding the text was read in when it was neither UTF-8 nor UTF-16, given or told from
    // the text itself; empty otherwise.
    QString characterEncoding;
};

// The encodings offered for files that are neither UTF-8 nor UTF-16, as iconv names them.
QStringList characterEncodings();

// Reads every cue that can be read. Cues without text, with an end that is not after the start
// or times beyond 9999:59:59, and cues the decoder rejects are skipped and listed with their line
// (for SubRip and WebVTT the line with their times). A cue that ends before it starts, followed
// by another, lasts until the next one starts; one that starts before 0 starts at 0, noted.
// Only regular files are read, and never more than MaxFileBytes.
// False, with the file's name and the reason in error, when the file cannot be read at all,
// holds no text subtitles, does not read in the encoding given or was cancelled; out is then
// untouched. characterEncoding is an iconv name (empty: UTF-8, UTF-16 with its byte order mark,
// which always wins, or the encoding the text looks written in).
bool read(const QString &path, const QString &characterEncoding, ReadResult *out, QString *error,
          Progress *progress = nullptr);
// The same for a file's bytes already in memory; path names the file in messages and helps
// FFmpeg guess formats that are not SubRip or WebVTT.
bool readData(QByteArray bytes, const QString &path, const QString &characterEncoding,
              ReadResult *out, QString *error, Progress *progress = nullptr);

} // namespace subtitles
