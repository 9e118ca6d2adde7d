#pragma once

#include <QString>

// Breaking a caption's text into lines as caption guides ask.
namespace linebreak {

// The text on one line when it fits maxLineLength visible characters, else on two: both within
// the limit where a break allows it, never after an article, a preposition, a pronoun, an
// auxiliary or a conjunction nor inside a name where another break fits, after punctuation
// where one does, and balanced with the bottom line as long as the top or longer. The existing
// line breaks go; markup stays with its word. Text without spaces (Chinese, Japanese) breaks
// between any two characters.
QString rewrap(const QString &text, int maxLineLength);

} // namespace linebreak
