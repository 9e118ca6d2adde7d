#pragma once

#include <QByteArray>
#include <QString>

// Telling the character encoding of a subtitle file that carries no byte order mark.
namespace subtitles {

// The iconv name of the encoding bytes are most likely written in: empty for text that is
// UTF-8 (ASCII included) or starts with a byte order mark, and when nothing can be told.
QString detectEncoding(const QByteArray &bytes);

// The same for the start of a file (a subtitle file's first few hundred kilobytes tell as much
// as all of it); empty when it cannot be read.
QString detectFileEncoding(const QString &path);

} // namespace subtitles
