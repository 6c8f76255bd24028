/*
 * Filters the user's stored tunings and finds the label a score shows for a tuning. Reads go
 * through the shared cache of storedLibrary, so repeated calls do not parse the settings text
 * again while the file is unchanged. Loading copies out the valid entries, whereas the label
 * search runs on the stored array itself and checks entries as it meets them.
 */
#include "tuning_library.h"

#include "document_access.h"
#include "shown_text.h"
#include "stored_library.h"

#include <QStandardPaths>

namespace zoza {

namespace {

const QString libraryKey = QStringLiteral("Tunings/Library");
constexpr size_t maximumStrings = 16;

bool validEntry(const Json& entry)
{
    if (!entry.is_object())
        return false;
    const auto name = entry.find(doc::tuningPreset::name);
    if (name == entry.end() || !name->is_string())
        return false;
    const auto values = entry.find(doc::tuningPreset::values);
    if (values == entry.end() || !values->is_array() || values->empty() || values->size() > maximumStrings)
        return false;
    for (const Json& value : *values) {
        if (!value.is_number_integer())
            return false;
        // Read as long long so that a huge number fails the range test: 4294967336 cut to 32 bits
        // would pass as 40.
        const long long pitch = value.get<long long>();
        if (pitch < 0 || pitch > 127)
            return false;
    }
    return true;
}

bool samePitches(const Json& values, const std::vector<int>& tuning)
{
    if (values.size() != tuning.size())
        return false;
    for (size_t i = 0; i < tuning.size(); ++i)
        if (values[i].get<long long>() != tuning[i])
            return false;
    return true;
}

} // namespace

Json loadTuningLibrary(const QString& settingsPath)
{
    Json library = Json::array();
    for (const Json& entry : storedLibrary(settingsPath, libraryKey)->entries)
        if (validEntry(entry))
            library.push_back(entry);
    return library;
}

bool tuningLibraryUnreadable(const QString& settingsPath)
{
    return storedLibrary(settingsPath, libraryKey)->unreadable;
}

QString defaultTuningLibraryFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/DazeRurodi.ini");
}

QString tuningScoreLabel(const std::vector<int>& tuning, const std::vector<TuningPreset>& presets,
                         const Json& library)
{
    for (const TuningPreset& preset : presets) {
        if (preset.values != tuning)
            continue;
        if (!preset.scoreLabel.isEmpty())
            return preset.scoreLabel;
        // The first preset with these pitches decides: without a label it hands over to the
        // library, not to a later preset.
        break;
    }
    if (!library.is_array())
        return {};
    for (const Json& entry : library) {
        // The array may be unfiltered, and samePitches reads integers without checking them, so
        // validEntry must come first.
        if (!validEntry(entry) || !samePitches(entry.at(doc::tuningPreset::values), tuning))
            continue;
        const auto label = entry.find(doc::tuningPreset::scoreLabel);
        // The name stands in only when the label key is absent; a label that is present but not
        // text gives an empty result.
        const Json& text = label != entry.end() ? *label : entry.at(doc::tuningPreset::name);
        return text.is_string() ? shownText(text.get_ref<const std::string&>()) : QString();
    }
    return {};
}

QString tuningScoreLabel(const Track& track)
{
    // Asked on every layout and paint of a score with a tuning legend: the
    // kept library is searched as it is, never parsed or copied here.
    const auto library = storedLibrary(defaultTuningLibraryFile(), libraryKey);
    // The shared pointer in `library` keeps these entries alive during the search, even if the
    // cache replaces its copy meanwhile.
    return tuningScoreLabel(track.tuning, loadTunings(), library->entries);
}

} // namespace zoza
