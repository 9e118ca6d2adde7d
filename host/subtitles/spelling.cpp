/*
 * Finds misspelt words in caption text with a Hunspell dictionary from the system's dictionary
 * folders. A Checker loads one language's .aff and .dic pair, picks a text codec from the
 * dictionary's encoding, and answers each word from a cache that setWords and ignore clear. check
 * walks the word boundaries of the text with its markup blanked out or, for inline-tag text, of
 * the visible text mapped back to positions in the tagged text. problems turns each misspelling
 * into a readability Problem of the spelling rule.
 */
#include "host/subtitles/spelling.h"
#include "host/subtitles/translate.h"

#include "kxalib/markup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextCodec>
#include <hunspell.hxx>

namespace spelling {

namespace {

// Where Debian's hunspell-* packages put their dictionaries.
QStringList dictionaryFolders()
{
    // The first folder holding a file wins in dictionary().
    return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell/dicts")};
}

QString dictionary(const QString &language, const char *suffix)
{
    for (const QString &folder : dictionaryFolders()) {
        const QString path = QDir(folder).filePath(language + QLatin1String(suffix));
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

bool isWide(uint c)
{
    // Code points of Chinese, Japanese and Korean scripts; a word holding any of them is skipped
    // rather than checked.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF) ||
           (c >= 0x3040 && c <= 0x30FF);
}

// The text with markup blanked out, so positions stay those of the caption's text.
QString withoutMarkup(const QString &text)
{
    static const QRegularExpression markup(
        QStringLiteral("<\\s*/?\\s*[A-Za-z][^<>]*>|\\{\\\\[^{}]*\\}"));
    // Most captions carry no markup; the expression need not look at them.
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('{')))
        return text;
    QString plain = text;
    auto it = markup.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Each match becomes the same number of spaces, so positions still index the caption's
        // text: in "<i>Helo</i>", "Helo" stays at position 3.
        plain.replace(m.capturedStart(), m.capturedLength(),
                      QString(m.capturedLength(), QLatin1Char(' ')));
    }
    return plain;
}

QString normalised(QString word)
{
    // A typographic apostrophe becomes a plain one, so "don’t" and "don't" share one cache entry
    // and one dictionary lookup.
    word.replace(QChar(0x2019), QLatin1Char('\''));
    return word;
}

} // namespace

QStringList availableLanguages()
{
    QStringList languages;
    for (const QString &folder : dictionaryFolders())
        for (const QFileInfo &aff :
             QDir(folder).entryInfoList({QStringLiteral("*.aff")}, QDir::Files | QDir::Readable)) {
            const QString language = aff.completeBaseName();
            // The .dic may sit in any folder, not only beside the .aff; a language found in both
            // folders is listed once.
            if (!languages.contains(language) && !dictionary(language, ".dic").isEmpty())
                languages.append(language);
        }
    languages.sort();
    return languages;
}

QString defaultLanguage()
{
    const QStringList languages = availableLanguages();
    const QString ui = QLocale().name();
    if (languages.contains(ui))
        return ui;
    return languages.contains(QLatin1String("en_US")) ? QStringLiteral("en_US") : QString();
}

bool isChecked(const QString &language)
{
    // An empty language means no dictionary was chosen, so nothing is checked.
    return !language.isEmpty() && !language.startsWith(QLatin1String("zh"));
}

Checker::Checker(const QString &language) : m_language(language)
{
    if (!isChecked(language))
        return;
    const QString aff = dictionary(language, ".aff");
    const QString dic = dictionary(language, ".dic");
    // Without both files m_hunspell stays null: isValid is false and isCorrect accepts every word.
    if (aff.isEmpty() || dic.isEmpty())
        return;
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(),
                                            QFile::encodeName(dic).constData());
    // Falls back to UTF-8 when Qt has no codec by the dictionary's name.
    m_codec = QTextCodec::codecForName(m_hunspell->get_dict_encoding().c_str());
    if (!m_codec)
        m_codec = QTextCodec::codecForName("UTF-8");
}

Checker::~Checker() = default;

void Checker::setWords(const QStringList &words)
{
    m_words = QSet<QString>(words.begin(), words.end());
    // Cached answers may depend on the old list, so the cache is cleared.
    m_known.clear();
}

void Checker::ignore(const QString &word)
{
    m_ignored.insert(normalised(word));
    m_known.clear();
}

std::string Checker::encode(const QString &word) const
{
    return m_codec->fromUnicode(word).toStdString();
}

bool Checker::isCorrect(const QString &raw) const
{
    if (!m_hunspell)
        return true;
    const QString word = normalised(raw);
    const auto it = m_known.constFind(word);
    if (it != m_known.constEnd())
        return *it;
    // raw is tried as well, so a list entry written with a typographic apostrophe still matches.
    bool known = m_ignored.contains(word) || m_words.contains(word) || m_words.contains(raw);
    // A word of the list starts a sentence capitalised, or is shouted.
    if (!known)
        for (const QString &w : m_words)
            if (w.compare(word, Qt::CaseInsensitive) == 0 &&
                (word == word.toUpper() || word == w.left(1).toUpper() + w.mid(1)))
                known = true;
    if (!known) {
        // The dictionary cannot say what its encoding cannot write.
        QTextCodec::ConverterState state;
        m_codec->fromUnicode(word.constData(), word.size(), &state);
        // A word the codec cannot encode counts as correct rather than being sent to Hunspell
        // mangled.
        known = state.invalidChars > 0 || m_hunspell->spell(encode(word));
    }
    m_known.insert(word, known);
    return known;
}

QStringList Checker::suggestions(const QString &word, int most) const
{
    QStringList out;
    if (!m_hunspell)
        return out;
    for (const std::string &s : m_hunspell->suggest(encode(normalised(word)))) {
        out.append(m_codec->toUnicode(QByteArray::fromStdString(s)));
        // The cap is checked after appending, so at least one suggestion comes back whenever
        // Hunspell has any.
        if (out.size() >= most)
            break;
    }
    return out;
}

std::vector<Misspelling> Checker::check(const QString &text, bool markup) const
{
    std::vector<Misspelling> out;
    if (!m_hunspell)
        return out;
    if (markup) {
        const QString visible = kxa::markup::visibleText(text);
        if (visible != text) {
            // The visible text is checked without markup; each result's start is mapped from its
            // first character and its end from one past its last, so tags inside a word fall
            // within its length. Text with nothing hidden takes the plain path below.
            const std::vector<int> at = kxa::markup::visiblePositions(text);
            out = check(visible);
            for (Misspelling &m : out) {
                const int end = at[size_t(m.start + m.length - 1)] + 1;
                m.start = at[size_t(m.start)];
                m.length = end - m.start;
            }
            return out;
        }
    }
    const QString plain = withoutMarkup(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, plain);
    int from = 0;
    // Boundaries also split spaces and punctuation into pieces; a piece without letters, or with a
    // digit or a wide character, is skipped.
    while (finder.toNextBoundary() > 0) {
        const int to = finder.position();
        const QStringRef piece = plain.midRef(from, to - from);
        const int start = from;
        from = to;
        bool letters = false, skip = false;
        for (int i = 0; i < piece.size(); ++i) {
            uint c = piece.at(i).unicode();
            // A surrogate pair is read as one code point, so supplementary-plane ideographs are
            // caught by isWide.
            if (piece.at(i).isHighSurrogate() && i + 1 < piece.size()) {
                c = QChar::surrogateToUcs4(piece.at(i), piece.at(i + 1));
                ++i;
            }
            if (QChar::isDigit(c) || isWide(c))
                skip = true;
            else if (QChar::isLetter(c))
                letters = true;
        }
        if (!letters || skip)
            continue;
        // Quotes around a word are no part of it.
        QString word = piece.toString();
        int lead = 0;
        while (!word.isEmpty() &&
               (word.front() == QLatin1Char('\'') || word.front() == QChar(0x2019))) {
            word.remove(0, 1);
            ++lead;
        }
        while (!word.isEmpty() &&
               (word.back() == QLatin1Char('\'') || word.back() == QChar(0x2019)))
            word.chop(1);
        if (!word.isEmpty() && !isCorrect(word))
            out.push_back({start + lead, int(word.size()), word});
    }
    return out;
}

std::vector<readability::Problem> problems(const Checker &checker,
                                           const std::vector<readability::Caption> &captions)
{
    std::vector<readability::Problem> out;
    for (size_t i = 0; i < captions.size(); ++i) {
        // Each problem's caption is the position in captions, as check() numbers them.
        const std::vector<readability::Problem> one = problems(checker, captions[i].text, int(i));
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

std::vector<readability::Problem> problems(const Checker &checker, const QString &text, int index)
{
    std::vector<readability::Problem> out;
    // Without a dictionary there are no spelling problems at all.
    if (!checker.isValid())
        return out;
    const QString rule = readability::ruleName(readability::Rule::Spelling);
    for (const Misspelling &m : checker.check(text))
        out.push_back({index, readability::Rule::Spelling,
                       subtitlesroom::tr("%1: \"%2\" is not in the %3 dictionary")
                           .arg(rule, m.word, checker.language())});
    return out;
}

} // namespace spelling
