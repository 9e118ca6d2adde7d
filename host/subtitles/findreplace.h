#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

// Finding and replacing text across captions.
namespace findreplace {

struct Options
{
    bool regularExpression = false;
    bool wholeWord = false;
    bool matchCase = false;
};

struct Hit
{
    int caption = -1;
    int start = 0;
    int length = 0;
};

// What the pattern searches with. Plain text matches itself, where a space also matches a
// caption's line break; a regular expression is taken as it is. Invalid, with error saying
// why, when the pattern is empty or no valid expression.
QRegularExpression expression(const QString &pattern, const Options &options,
                              QString *error = nullptr);

// Every hit in the texts, caption by caption; matches of nothing are no hits.
std::vector<Hit> findAll(const QStringList &texts, const QRegularExpression &expression);

// The text with every hit replaced, or only the one starting at onlyAt when it is not -1.
// A plain replacement keeps the line breaks of what it replaces in place of its own spaces; a
// regular expression's replacement may name groups as \1 to \9 (\0: the whole hit).
// With markup the text carries inline tags: the search sees the text without them (onlyAt counts
// in it too), a replacement takes the look of the first character it replaces, and the tags
// inside a hit stay behind the replacement so that every one keeps its partner.
QString replace(const QString &text, const QRegularExpression &expression,
                const QString &replacement, const Options &options, int *count = nullptr,
                int onlyAt = -1, bool markup = false);

} // namespace findreplace
