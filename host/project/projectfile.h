#pragma once

#include "host/project/timebase.h"
#include "host/subtitles/readability.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace kxa {
class DObject;
class DObj_User;
} // namespace kxa

// Every time in a project counts frames at the project's frame rate (frames per second, a
// fraction for NTSC video).
constexpr int DefaultFrameRate = 25;
constexpr int MaxFrameRate = 240;

// What a project file holds: its frame rate, the canvas captions (each with its time span) and
// the library's caption templates.
struct ProjectData
{
    FrameRate frameRate = DefaultFrameRate;
    // The video under the captions, or empty. Saved relative to the project file when it lies
    // in the project's folder or below; absolute in memory.
    QString video;
    std::vector<std::unique_ptr<kxa::DObject>> captions;
    std::vector<std::unique_ptr<kxa::DObject>> templates;
    // The guide the captions are checked against. Projects that never chose one have none and
    // are checked against the user's own limits.
    std::optional<readability::Guidelines> guidelines;
    // The language the captions are spelt in ("en_US"; empty: the user interface's) and the
    // words the project spells its own way.
    QString spellingLanguage;
    QStringList words;
};

namespace projectfile {

// Limits no real project comes near. The reader refuses anything beyond them and the writer
// refuses to save it, so every saved project opens again.
// Largest file a project may be; anything bigger is refused before it is parsed. A caption takes
// about a kilobyte, so a long series' 200,000 fit.
constexpr qint64 MaxBytes = 256 * 1024 * 1024;
// Longest text a value may hold (a caption's text, a font), in UTF-8 bytes.
constexpr int MaxTextBytes = 64 * 1024;
// Longest name or file path, in characters: what a line edit takes by default.
constexpr int MaxNameLength = 32767;
// Longest property key, in bytes.
constexpr int MaxKeyBytes = 1024;
// Most attributes one element may carry.
constexpr int MaxAttributes = 16;

// Why an object is beyond the limits above, or an empty string.
QString limitViolation(const kxa::DObject &object);

QByteArray write(const ProjectData &project);

// Reads a whole project or nothing: on failure out is untouched and error says where and why.
// Caption user data is made from userPrototype (cloned) and read by the record itself.
bool read(const QByteArray &bytes, const kxa::DObj_User *userPrototype, ProjectData *out,
          QString *error);

// Writes atomically: the old file stays until the new one is complete.
bool save(const QString &path, const ProjectData &project, QString *error);
bool load(const QString &path, const kxa::DObj_User *userPrototype, ProjectData *out,
          QString *error);

} // namespace projectfile
