#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace kxa {
class DObject;
class DObj_User;
} // namespace kxa

// Every time in a project counts frames at the project's frame rate (frames per second).
constexpr int DefaultFrameRate = 25;
constexpr int MaxFrameRate = 240;

// What a project file holds: its frame rate, the canvas captions (each with its time span) and
// the library's caption templates.
struct ProjectData
{
    int frameRate = DefaultFrameRate;
    std::vector<std::unique_ptr<kxa::DObject>> captions;
    std::vector<std::unique_ptr<kxa::DObject>> templates;
};

namespace projectfile {

// Largest file a project may be; anything bigger is refused before it is parsed.
constexpr qint64 MaxBytes = 64 * 1024 * 1024;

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
