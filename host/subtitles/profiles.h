#pragma once

#include "host/subtitles/readability.h"

#include <QString>
#include <optional>
#include <vector>

class QSettings;

// Guideline profiles: the numbers a client's caption guide sets for the readability rules.
namespace readability {

struct Profile
{
    // The built-in ones keep their id whatever the language; the user's are known by name.
    QString id;
    QString name;
    Thresholds limits;
    bool builtIn = false;
};

// Streaming for adults and for children, broadcast teletext, accessibility.
const std::vector<Profile> &builtInProfiles();

// The user's own, kept in the settings under "readability/profiles", in the order saved.
std::vector<Profile> userProfiles(QSettings &settings);
// Replaces a profile of the same name. A built-in profile's name or id cannot be taken.
bool saveUserProfile(QSettings &settings, const QString &name, const Thresholds &limits);
void removeUserProfile(QSettings &settings, const QString &name);

// The built-in and then the user's profiles.
std::vector<Profile> allProfiles(QSettings &settings);
// By id or name, ignoring case.
std::optional<Profile> findProfile(QSettings &settings, const QString &idOrName);
// The first profile with exactly these numbers.
std::optional<Profile> profileWith(QSettings &settings, const Thresholds &limits);
// What a person calls the guidelines: the profile's name, marked when its numbers were changed.
QString title(QSettings &settings, const Guidelines &guidelines);

} // namespace readability
