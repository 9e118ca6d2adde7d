#pragma once

#include "host/subtitles/readability.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class Hunspell;
class QTextCodec;

// Spelling through Hunspell and the dictionaries installed on the system.
namespace spelling {

// The languages a dictionary is installed for ("en_US", "de_DE"), sorted.
QStringList availableLanguages();
// The user interface's language when a dictionary is installed for it, else American English
// when that one is, else none.
QString defaultLanguage();
// Chinese has no dictionary: its text is never checked.
bool isChecked(const QString &language);

struct Misspelling
{
    int start = 0;
    int length = 0;
    QString word;
};

// One language's dictionary with the project's own words and the words ignored this session.
// Each word is looked up once; the answers are kept.
class Checker
{
public:
    explicit Checker(const QString &language);
    ~Checker();
    Checker(const Checker &) = delete;
    Checker &operator=(const Checker &) = delete;

    bool isValid() const { return bool(m_hunspell); }
    QString language() const { return m_language; }
    // The project's word list: these are spelt right, exactly as written or capitalised.
    void setWords(const QStringList &words);
    void ignore(const QString &word);

    bool isCorrect(const QString &word) const;
    QStringList suggestions(const QString &word, int most = 8) const;
    // The words of a caption's text that are misspelt. Markup, numbers, words with digits and
    // Chinese, Japanese or Korean text are skipped. With markup the text carries inline tags:
    // the words are those a person reads, a word may run across a tag, and start and length
    // cover the word in the text with its tags.
    std::vector<Misspelling> check(const QString &text, bool markup = false) const;

private:
    std::string encode(const QString &word) const;

    QString m_language;
    std::unique_ptr<Hunspell> m_hunspell;
    QTextCodec *m_codec = nullptr;
    QSet<QString> m_words;
    QSet<QString> m_ignored;
    mutable QHash<QString, bool> m_known;
};

// Every misspelt word of each caption as a problem of the spelling rule, caption by caption.
std::vector<readability::Problem> problems(const Checker &checker,
                                           const std::vector<readability::Caption> &captions);
// The misspelt words of one caption, the one at index in the checked list.
std::vector<readability::Problem> problems(const Checker &checker, const QString &text, int index);

} // namespace spelling
