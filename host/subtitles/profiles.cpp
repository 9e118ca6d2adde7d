/*
 * Keeps readability profiles: fixed built-in ones, and user ones stored as a QSettings array under
 * one group. Each change reads the whole user array, edits it in memory and rewrites it. Lookups
 * compare ids and names case-insensitively over built-ins first, then user profiles. title names a
 * guideline set by its profile and says whether its limits still match that profile.
 */
#include "host/subtitles/profiles.h"
#include "host/subtitles/translate.h"

#include <QCoreApplication>
#include <QSettings>
#include <algorithm>

namespace readability {

namespace {

const QString Group = QStringLiteral("readability/profiles");

using subtitlesroom::tr;

Profile builtIn(const char *id, const QString &name, double cps, double wpm, int lineLength,
                double minSeconds, double maxSeconds, int gapFrames)
{
    Profile p;
    p.id = QLatin1String(id);
    p.name = name;
    p.builtIn = true;
    p.limits.maxCharsPerSecond = cps;
    p.limits.maxWordsPerMinute = wpm;
    p.limits.maxLineLength = lineLength;
    // Every built-in profile allows two lines.
    p.limits.maxLines = 2;
    p.limits.minSeconds = minSeconds;
    p.limits.maxSeconds = maxSeconds;
    p.limits.minGapFrames = gapFrames;
    return p;
}

} // namespace

const std::vector<Profile> &builtInProfiles()
{
    // Streaming services: 5/6 s is 20 frames at 24 fps. Broadcasters count words (at most 180
    // a minute) and set no longest time; accessibility guides 160 words a minute, at least 2 s.
    // 0 is no limit.
    static const std::vector<Profile> profiles{
        builtIn("streaming-adult", tr("Streaming, adults"), 20, 0, 42, 5.0 / 6.0, 7, 2),
        builtIn("streaming-children", tr("Streaming, children"), 17, 0, 42, 5.0 / 6.0, 7, 2),
        builtIn("broadcast-teletext", tr("Broadcast teletext"), 0, 180, 37, 0, 0, 0),
        builtIn("accessibility", tr("Accessibility"), 0, 160, 32, 2, 0, 0),
    };
    return profiles;
}

std::vector<Profile> userProfiles(QSettings &settings)
{
    std::vector<Profile> profiles;
    const int n = settings.beginReadArray(Group);
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        Profile p;
        p.name = settings.value(QStringLiteral("name")).toString().trimmed();
        // Entries with a blank name are skipped; a user profile's id is its name.
        if (p.name.isEmpty())
            continue;
        p.id = p.name;
        p.limits = Thresholds::load(settings, QStringLiteral("limits"));
        profiles.push_back(p);
    }
    settings.endArray();
    return profiles;
}

static void writeUserProfiles(QSettings &settings, const std::vector<Profile> &profiles)
{
    // Removing the group first keeps a shorter array from leaving old indexes behind.
    settings.remove(Group);
    settings.beginWriteArray(Group, int(profiles.size()));
    for (size_t i = 0; i < profiles.size(); ++i) {
        settings.setArrayIndex(int(i));
        settings.setValue(QStringLiteral("name"), profiles[i].name);
        profiles[i].limits.save(settings, QStringLiteral("limits"));
    }
    settings.endArray();
}

bool saveUserProfile(QSettings &settings, const QString &name, const Thresholds &limits)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // A name matching a built-in's id or name is refused, so user profiles never shadow built-ins
    // in findProfile.
    for (const Profile &p : builtInProfiles())
        if (p.id.compare(trimmed, Qt::CaseInsensitive) == 0 ||
            p.name.compare(trimmed, Qt::CaseInsensitive) == 0)
            return false;
    std::vector<Profile> profiles = userProfiles(settings);
    bool replaced = false;
    for (Profile &p : profiles)
        if (p.name.compare(trimmed, Qt::CaseInsensitive) == 0) {
            p.name = trimmed;
            p.limits = limits;
            replaced = true;
        }
    if (!replaced)
        profiles.push_back({trimmed, trimmed, limits, false});
    writeUserProfiles(settings, profiles);
    return true;
}

void removeUserProfile(QSettings &settings, const QString &name)
{
    std::vector<Profile> profiles = userProfiles(settings);
    // Every profile whose name matches case-insensitively goes; when none does, the same list is
    // written back.
    profiles.erase(std::remove_if(profiles.begin(), profiles.end(),
                                  [&](const Profile &p) {
                                      return p.name.compare(name, Qt::CaseInsensitive) == 0;
                                  }),
                   profiles.end());
    writeUserProfiles(settings, profiles);
}

std::vector<Profile> allProfiles(QSettings &settings)
{
    std::vector<Profile> all = builtInProfiles();
    for (Profile &p : userProfiles(settings))
        all.push_back(std::move(p));
    return all;
}

std::optional<Profile> findProfile(QSettings &settings, const QString &idOrName)
{
    const QString wanted = idOrName.trimmed();
    for (const Profile &p : allProfiles(settings))
        if (p.id.compare(wanted, Qt::CaseInsensitive) == 0 ||
            p.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return p;
    return std::nullopt;
}

std::optional<Profile> profileWith(QSettings &settings, const Thresholds &limits)
{
    // Returns the first profile with equal limits, built-ins before user ones.
    for (const Profile &p : allProfiles(settings))
        if (p.limits == limits)
            return p;
    return std::nullopt;
}

QString title(QSettings &settings, const Guidelines &guidelines)
{
    const std::optional<Profile> p =
        guidelines.profile.isEmpty() ? std::nullopt : findProfile(settings, guidelines.profile);
    // Unchanged limits give the profile's name, such as "Accessibility"; changed limits give
    // "Accessibility, changed". A profile name that is no longer found gives the stored name with
    // ", changed", and no profile at all gives "Custom".
    if (p && p->limits == guidelines.limits)
        return p->name;
    if (!guidelines.profile.isEmpty())
        return tr("%1, changed").arg(p ? p->name : guidelines.profile);
    return tr("Custom");
}

} // namespace readability
