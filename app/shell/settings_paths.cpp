/*
 * Locates the settings file and the assets folder, moves an unusable settings file out of the way,
 * and carries settings saved under old identifiers over to the new ones. For one start the order
 * matters: settingsFilePath gives the path, setAsideOversizedSettings looks at what stands there
 * before anything reads it, and migrateSettings works on content already loaded into memory,
 * leaving the writing to its caller. The rename table drives the migration twice, once for
 * shortcut keys and once for names buried in saved toolbar layouts. The assets folder is separate:
 * a single stored override, shared by its setter and its reader.
 */
#include "settings_paths.h"

#include "atomic_file_write.h"
#include "files.h"
#include "ini_settings.h"
#include "outside_json.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace {

constexpr auto settingsFileName = "DazeRurodi.ini";
// Set to true by a finished migration and tested at the start of the next one, so the renames run
// once per settings file.
constexpr auto migratedKey = "Interface/EnglishIdentifiers";
// Ends with the slash, so an identifier is appended directly: "Shortcuts/" and "File_Open" give
// "Shortcuts/File_Open".
constexpr auto shortcutsGroup = "Shortcuts/";
// Picks out the table rows whose old identifier can occur as a toolbar name inside a saved layout.
constexpr auto renamedToolbarPrefix = "TBToolbar_";
// Values under these keys are binary layouts, so the names in them need a byte replacement rather
// than a renamed key.
constexpr const char* toolbarLayoutKeys[] = {"Toolbars/UnifiedLayout", "Toolbars/UpperLayout"};

// Returns a reference so that setAssetsFolder can assign through it and assetsPath can read it.
// The string is built on first use, so it does not depend on the order in which other globals are
// initialised. Empty means that no override is set. Nothing locks it: set the folder before other
// threads ask for the path.
QString& assetsFolderOverride()
{
    static QString folder;
    return folder;
}

// A name as the toolkit's data stream writes a string inside a saved toolbar
// layout: a 32-bit big-endian byte count, then the UTF-16 big-endian units.
// The count in front keeps a name from matching inside a longer one.
QByteArray streamEncoded(const char* name)
{
    // The identifiers are plain ASCII, so each character becomes exactly one UTF-16 unit.
    const QString text = QString::fromLatin1(name);
    // The count is in bytes, not characters: "TBToolbar_Bar" has 13 characters and gives 26.
    const quint32 bytes = quint32(text.size()) * 2;
    QByteArray out;
    out.reserve(int(bytes) + 4);
    // Most significant byte first, whatever the machine's own byte order: 26 is written as 00 00
    // 00 1A.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((bytes >> shift) & 0xff));
    for (const QChar c : text) {
        // High byte before low byte, so "T" becomes 00 54. The encoded "TBToolbar_Bar" is 4 + 26 =
        // 30 bytes long.
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xff));
    }
    return out;
}

} // namespace

// Returns the path whether or not its folder could be made, so a caller must not take the result
// as proof that the folder exists. The location comes from Qt's application data folder, which
// depends on the application and organisation names: set them before the first call, or the path
// points elsewhere.
QString settingsFilePath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                         QLatin1Char('/') + QLatin1String(settingsFileName);
    // The folder is made with those above it, through no link of another
    // user and in no folder made read-only, whoever runs the program: the
    // settings are then not saved, which their writer says.
    (void)zoza::FilePlace(path, zoza::FilePlace::Name::Chosen, zoza::FilePlace::Folders::MadeWhenMissing);
    return path;
}

// Has three outcomes. An empty string means nothing was moved: the name is free, the file is
// within the limit, or its place could not be opened. A message for the user means the name was
// moved aside and the program can start with defaults. An exception means something unusable still
// stands there and could not be moved, so the settings must not be read. Call it before the first
// read, since opening a pipe there could already block.
QString setAsideOversizedSettings(const QString& settingsPath)
{
    using zoza::platform::NodeKind;
    // The name itself is set aside in its folder held open, a link as the
    // link: what it leads to is only looked at.
    const zoza::FilePlace named(settingsPath, zoza::FilePlace::Name::ProgramMade);
    // A folder that cannot be opened leaves nothing to rename in, and is not treated as an error
    // here.
    if (!named.isOpen())
        return {};
    zoza::platform::NodeStatus status = zoza::platform::statusIn(named.folder(), named.name().constData());
    // No settings file yet, as on a first start.
    if (status.kind == NodeKind::Nothing)
        return {};
    // A link the program does not follow (another user's) is set aside as
    // the link: the readers of the settings would follow it, to a pipe or a
    // device of that user's choice.
    bool refusedLink = false;
    if (status.kind == NodeKind::Link) {
        // Opened without ProgramMade, so this place is the one the link leads to, while `named`
        // stays on the link itself.
        const zoza::FilePlace file(settingsPath);
        // Only a refusal marks the link for setting aside. A place that fails to open for another
        // reason, such as a target folder that is missing, leaves the link where it is.
        refusedLink = !file.isOpen() && file.refused();
        if (!file.isOpen() && !refusedLink)
            return {};
        if (!refusedLink) {
            // From here `status` describes the link's target, so the kind and size checks below
            // judge what a reader would actually get. For a refused link it still describes the
            // link, and `refusedLink` decides instead.
            status = zoza::platform::statusIn(file.folder(), file.name().constData());
            // A link to a file that does not exist yet is left in place.
            if (status.kind == NodeKind::Nothing)
                return {};
        }
    }
    // A pipe or a device under the name would hold every reader of the
    // settings, or feed it without end; a folder holds no settings.
    const bool regular = !refusedLink && status.kind == NodeKind::Regular;
    // A file of exactly the limit is still accepted; one byte more is set aside.
    if (regular && status.size <= std::uint64_t(zoza::maxSettingsFileBytes))
        return {};
    // Whole megabytes by integer division, so a limit that is not a multiple of 1024 * 1024 would
    // be shown rounded down.
    const QString limit = QString::number(zoza::maxSettingsFileBytes / (1024 * 1024));
    const QString what = regular       ? QStringLiteral("is larger than %1 MB").arg(limit)
                         : refusedLink ? QStringLiteral("is a link that is not followed (another user's)")
                                       : QStringLiteral("is not a regular file (a pipe, a device or a folder)");
    // One rename to a name nothing stands at: what stands at a name that is
    // taken (an older file set aside, a link) is never replaced nor followed.
    const QString suffix = regular ? QStringLiteral(".too-large") : QStringLiteral(".not-a-file");
    // Tries nine names: for an oversized file ".too-large", then ".too-large2" up to
    // ".too-large9". The first carries no number.
    for (int number = 1; number <= 9; ++number) {
        const QString aside = named.fileName() + suffix + (number > 1 ? QString::number(number) : QString());
        // Renames within the one open folder, so the content is not copied, however large it is.
        // For a link only the link moves; its target keeps its name and content, even when the
        // target's size was the reason.
        const int error = zoza::platform::renameToNewNameIn(named.folder(), named.name().constData(),
                                                            QFile::encodeName(aside).constData());
        if (error == 0)
            return QStringLiteral("The settings file %1 and was not read. It was kept as \"%2\", and "
                                  "the program starts with default settings.")
                .arg(what, QDir::toNativeSeparators(named.beside(aside).path()));
        // Only a taken name is worth another try. Any other error, such as a folder that may not
        // be written to, would meet the next name as well.
        if (error != EEXIST)
            break;
    }
    // Reached when all nine names are taken or a rename failed for another reason. Returning an
    // empty string here would tell the caller that the file can be read. The text is UTF-8, as
    // toStdString makes it, so whoever shows it should decode it as such.
    throw std::runtime_error(QStringLiteral("The settings file \"%1\" %2 and cannot be read. "
                                            "Move it away and start the program again.")
                                 .arg(QDir::toNativeSeparators(settingsPath), what)
                                 .toStdString());
}

// The result ends with a slash on both paths, so callers can append a file name directly. Without
// an override the folder is looked for beside the executable, which needs the QCoreApplication
// object to exist already.
QString assetsPath()
{
    const QString& folder = assetsFolderOverride();
    if (!folder.isEmpty())
        return folder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/");
}

// Replaces the folder that assetsPath returns; an empty string brings back the default beside the
// executable. The folder is not checked for existence.
void setAssetsFolder(const QString& folder)
{
    // Converted before the slash test, so that on Windows a trailing backslash counts as a
    // separator: "C:\data\" becomes "C:/data/" and gets no second slash.
    QString path = QDir::fromNativeSeparators(folder);
    // An empty path must stay empty: with a slash added it would become the root folder and hide
    // the default.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    assetsFolderOverride() = path;
}

// Pairs of old and new identifier, old first. migrateSettings walks every row, so the alphabetical
// order is only for the reader. The size in the type must change with the rows: too small a number
// does not compile, while too large a number leaves empty rows at the end that would be walked
// too. A row added later does not reach files already marked as migrated.
const std::array<SettingsRename, 231> settingsRenameTable = {{
    {"Accord_Diagramme", "Beat_ChordDiagram"},
    {"Accord_Texte", "Beat_Text"},
    {"Affichage_GP3Buttons", "View_ClassicButtons"},
    {"Affichage_HideNS", "View_HideStandardNotation"},
    {"Affichage_HideTAB", "View_HideTab"},
    {"Affichage_ModeEcranH", "View_HorizontalScreenMode"},
    {"Affichage_ModeEcranV", "View_VerticalScreenMode"},
    {"Affichage_ModePage", "View_PageMode"},
    {"Affichage_ModeParchemin", "View_ContinuousPageMode"},
    {"Affichage_MontrerDynamique", "View_ShowDynamics"},
    {"Affichage_PermuterVue", "View_Permute"},
    {"Affichage_ToolBar_All", "View_Toolbars_All"},
    {"Affichage_ToolBar_DefaultPosition", "View_ResetToolbars"},
    {"Affichage_ToolBar_FretBoard", "View_Fretboard"},
    {"Affichage_ToolBar_KeyBoard", "View_Keyboard"},
    {"Affichage_ToolBar_None", "View_Toolbars_None"},
    {"Affichage_ToolBar_TBBar", "View_Toolbar_Bar"},
    {"Affichage_ToolBar_TBBeatDuration", "View_Toolbar_BeatDuration"},
    {"Affichage_ToolBar_TBDynamic", "View_Toolbar_Dynamic"},
    {"Affichage_ToolBar_TBEffects", "View_Toolbar_Effects"},
    {"Affichage_ToolBar_TBMarkers", "View_Toolbar_Markers"},
    {"Affichage_ToolBar_TBNote", "View_Toolbar_Note"},
    {"Affichage_ToolBar_TBNoteDuration", "View_Toolbar_NoteDuration"},
    {"Affichage_ToolBar_TBPlay", "View_Toolbar_Play"},
    {"Affichage_ToolBar_TBStandard", "View_Toolbar_Standard"},
    {"Affichage_ToolBar_TBTrackselector", "View_Toolbar_Trackselector"},
    {"Affichage_ToolBar_TBTransposition", "View_Toolbar_Transposition"},
    {"Affichage_ToolBar_TBView", "View_Toolbar_View"},
    {"Affichage_Vue_Multipiste", "View_Multitrack"},
    {"Aide_APropos", "Help_About"},
    {"BT_Slide", "ToolbarMenu_Slide"},
    {"BT_Wahwah", "ToolbarMenu_Wah"},
    {"BtnListeDirections", "ToolbarMenu_MusicalDirections"},
    {"DoigteMD0", "Fingering_Right0"},
    {"DoigteMD1", "Fingering_Right1"},
    {"DoigteMD2", "Fingering_Right2"},
    {"DoigteMD3", "Fingering_Right3"},
    {"DoigteMD4", "Fingering_Right4"},
    {"DoigteMG0", "Fingering_Left0"},
    {"DoigteMG1", "Fingering_Left1"},
    {"DoigteMG2", "Fingering_Left2"},
    {"DoigteMG3", "Fingering_Left3"},
    {"DoigteMG4", "Fingering_Left4"},
    {"Duree_Accord_Blanche", "Rhythm_Half"},
    {"Duree_Accord_Croche", "Rhythm_Eighth"},
    {"Duree_Accord_DCroche", "Rhythm_Sixteenth"},
    {"Duree_Accord_Noire", "Rhythm_Quarter"},
    {"Duree_Accord_Pointe", "Rhythm_Dotted"},
    {"Duree_Accord_QCroche", "Rhythm_SixtyFourth"},
    {"Duree_Accord_Ronde", "Rhythm_Whole"},
    {"Duree_Accord_Silence", "Rhythm_Rest"},
    {"Duree_Accord_TCroche", "Rhythm_ThirtySecond"},
    {"Duree_Accord_Triolet_10", "Rhythm_Tuplet_10"},
    {"Duree_Accord_Triolet_11", "Rhythm_Tuplet_11"},
    {"Duree_Accord_Triolet_12", "Rhythm_Tuplet_12"},
    {"Duree_Accord_Triolet_13", "Rhythm_Tuplet_13"},
    {"Duree_Accord_Triolet_3", "Rhythm_Tuplet_3"},
    {"Duree_Accord_Triolet_5", "Rhythm_Tuplet_5"},
    {"Duree_Accord_Triolet_6", "Rhythm_Tuplet_6"},
    {"Duree_Accord_Triolet_7", "Rhythm_Tuplet_7"},
    {"Duree_Accord_Triolet_9", "Rhythm_Tuplet_9"},
    {"Duree_NotePC", "Note_SoundDuration"},
    {"Duree_Note_Liee", "Note_Tie"},
    {"Dynamic_Accord", "Dynamic_ApplyToChord"},
    {"EditVoix_1", "Voice_Edit_1"},
    {"EditVoix_2", "Voice_Edit_2"},
    {"Edition_Annuler", "Edit_Undo"},
    {"Edition_Coller", "Edit_Paste"},
    {"Edition_Copier", "Edit_Copy"},
    {"Edition_Couper", "Edit_Cut"},
    {"Edition_Inserer_MixTableChange", "Beat_MixTable"},
    {"Edition_Retablir", "Edit_Redo"},
    {"Edition_SelectionnerTout", "Edit_SelectAll"},
    {"EffetAccord_BrushDown", "BeatEffect_Downstroke"},
    {"EffetAccord_BrushUp", "BeatEffect_Upstroke"},
    {"EffetAccord_FadeIn", "BeatEffect_FadeIn"},
    {"EffetAccord_PickStroke_Down", "BeatEffect_PickStroke_Down"},
    {"EffetAccord_PickStroke_Up", "BeatEffect_PickStroke_Up"},
    {"EffetAccord_Pop", "BeatEffect_Pop"},
    {"EffetAccord_Slap", "BeatEffect_Slap"},
    {"EffetAccord_Tapping", "BeatEffect_Tapping"},
    {"EffetAccord_TremoloBar", "BeatEffect_TremoloBar"},
    {"EffetAccord_WideVibrato", "BeatEffect_WideVibrato"},
    {"EffetNote_Accentued", "NoteEffect_Accent"},
    {"EffetNote_Appogiature", "NoteEffect_GraceNote"},
    {"EffetNote_BendType", "NoteEffect_Bend"},
    {"EffetNote_DeadNote", "NoteEffect_DeadNote"},
    {"EffetNote_HOPO", "NoteEffect_HammerOnPullOff"},
    {"EffetNote_HeavyAccentued", "NoteEffect_HeavyAccent"},
    {"EffetNote_LegatoSlide", "NoteEffect_LegatoSlide"},
    {"EffetNote_LetRing", "NoteEffect_LetRing"},
    {"EffetNote_PM", "NoteEffect_PalmMute"},
    {"EffetNote_ShiftSlide", "NoteEffect_ShiftSlide"},
    {"EffetNote_SlideIntoAbove", "NoteEffect_SlideIntoAbove"},
    {"EffetNote_SlideIntoBelow", "NoteEffect_SlideIntoBelow"},
    {"EffetNote_SlideOutDown", "NoteEffect_SlideOutDown"},
    {"EffetNote_SlideOutUp", "NoteEffect_SlideOutUp"},
    {"EffetNote_Staccato", "NoteEffect_Staccato"},
    {"EffetNote_Sugeree", "NoteEffect_GhostNote"},
    {"EffetNote_TremoloP1", "NoteEffect_TremoloPicking_1"},
    {"EffetNote_TremoloP2", "NoteEffect_TremoloPicking_2"},
    {"EffetNote_TremoloP3", "NoteEffect_TremoloPicking_3"},
    {"EffetNote_Trill", "NoteEffect_Trill"},
    {"EffetNote_Vibrato", "NoteEffect_Vibrato"},
    {"Effet_Note_Harmonic_Art", "NoteEffect_Harmonic_Artificial"},
    {"Effet_Note_Harmonic_Nat", "NoteEffect_Harmonic_Natural"},
    {"Fichier_Enregistrer", "File_Save"},
    {"Fichier_EnregistrerSous", "File_SaveAs"},
    {"Fichier_Export_ASCII", "File_Export_ASCII"},
    {"Fichier_Export_MIDI", "File_Export_MIDI"},
    {"Fichier_Export_PDF", "File_Export_PDF"},
    {"Fichier_Export_PNG", "File_Export_PNG"},
    {"Fichier_Import_MIDI", "File_Import_MIDI"},
    {"Fichier_Imprimer", "File_Print"},
    {"Fichier_Nouveau", "File_New"},
    {"Fichier_Ouvrir", "File_Open"},
    {"Fichier_PageProprietes", "File_PageSetup"},
    {"Fichier_Proprietes", "File_ScoreInformation"},
    {"Fichier_Quitter", "File_Exit"},
    {"Lecture_ActiverMidiIn", "Transport_MidiInput"},
    {"Lecture_CountDown", "Transport_CountDown"},
    {"Lecture_EnBoucle", "Transport_Loop"},
    {"Lecture_JouerDebut", "Transport_PlayFromStart"},
    {"Lecture_JouerPosEC", "Transport_Play"},
    {"Lecture_Metronome", "Transport_Metronome"},
    {"Lecture_Stop", "Transport_Stop"},
    {"Marker_Ajouter", "Marker_Insert"},
    {"Marker_AllerPrec", "Marker_Previous"},
    {"Marker_AllerSuiv", "Marker_Next"},
    {"Marker_Liste", "Marker_List"},
    {"Mesure_Coda", "BarNotation_Coda"},
    {"Mesure_DaCapo", "BarNotation_DaCapo"},
    {"Mesure_DaCapoAlCoda", "BarNotation_DaCapoAlCoda"},
    {"Mesure_DaCapoAlDoubleCoda", "BarNotation_DaCapoAlDoubleCoda"},
    {"Mesure_DaCapoAlFine", "BarNotation_DaCapoAlFine"},
    {"Mesure_DaCoda", "BarNotation_DaCoda"},
    {"Mesure_DaDoubleCoda", "BarNotation_DaDoubleCoda"},
    {"Mesure_DaSegno", "BarNotation_DaSegno"},
    {"Mesure_DaSegnoAlCoda", "BarNotation_DaSegnoAlCoda"},
    {"Mesure_DaSegnoAlDoubleCoda", "BarNotation_DaSegnoAlDoubleCoda"},
    {"Mesure_DaSegnoAlFine", "BarNotation_DaSegnoAlFine"},
    {"Mesure_DaSegnoSegno", "BarNotation_DaSegnoSegno"},
    {"Mesure_DaSegnoSegnoAlCoda", "BarNotation_DaSegnoSegnoAlCoda"},
    {"Mesure_DaSegnoSegnoAlDoubleCoda", "BarNotation_DaSegnoSegnoAlDoubleCoda"},
    {"Mesure_DaSegnoSegnoAlFine", "BarNotation_DaSegnoSegnoAlFine"},
    {"Mesure_DoubleBarre", "BarNotation_DoubleBar"},
    {"Mesure_DoubleCoda", "BarNotation_DoubleCoda"},
    {"Mesure_Fine", "BarNotation_Fine"},
    {"Mesure_ForceBreakLine", "BarNotation_ForceBreakLine"},
    {"Mesure_KeySignature", "BarNotation_KeySignature"},
    {"Mesure_PreventBreakLine", "BarNotation_PreventBreakLine"},
    {"Mesure_RenvDeb", "BarNotation_RepeatOpen"},
    {"Mesure_RenvFin", "BarNotation_RepeatClose"},
    {"Mesure_Repet", "BarNotation_AlternateEndings"},
    {"Mesure_ResetBreakLine", "BarNotation_ResetLineBreaks"},
    {"Mesure_Segno", "BarNotation_Segno"},
    {"Mesure_SegnoSegno", "BarNotation_SegnoSegno"},
    {"Mesure_Signature", "BarNotation_TimeSignature"},
    {"Mesure_Syncope", "BarNotation_TripletFeel"},
    {"MnBreakLine", "Menu_LineBreaks"},
    {"MnListeDirections", "Menu_MusicalDirections"},
    {"Mn_WahWah", "Menu_Wah"},
    {"Note_ForceXtolet", "Note_ForceTupletBracket"},
    {"Note_NSAlteration", "Note_ChangeAccidental"},
    {"Note_NSDown", "Note_TransposeDownSemitone"},
    {"Note_NSUp", "Note_TransposeUpSemitone"},
    {"Options_Preferences", "Settings_Open"},
    {"TBSI_BTDoigteMD", "ToolbarMenu_RightHandFingering"},
    {"TBSI_BTDoigteMG", "ToolbarMenu_LeftHandFingering"},
    {"TBSI_Bar", "Menu_Bar"},
    {"TBSI_BeatDuration", "Menu_BeatDuration"},
    {"TBSI_Dynamic", "Menu_Dynamic"},
    {"TBSI_Edit", "Menu_Edit"},
    {"TBSI_Effects", "Menu_Effects"},
    {"TBSI_File", "Menu_File"},
    {"TBSI_GoToMarker", "Menu_GoToMarker"},
    {"TBSI_LeftHandFingering", "Menu_LeftHandFingering"},
    {"TBSI_Markers", "Menu_Markers"},
    {"TBSI_MenusToolBars", "Menu_Toolbars"},
    {"TBSI_Note", "Menu_Note"},
    {"TBSI_Options", "Menu_Settings"},
    {"TBSI_RightHandFingering", "Menu_RightHandFingering"},
    {"TBSI_Slide", "Menu_Slide"},
    {"TBSI_Sound", "Menu_Transport"},
    {"TBSI_Tools", "Menu_Tools"},
    {"TBSI_Track", "Menu_Track"},
    {"TBSI_TremoloP", "Menu_TremoloPicking"},
    {"TBSI_View", "Menu_View"},
    {"TBSI_Voices", "Menu_Voices"},
    {"TBSMI_Export", "Menu_Export"},
    {"TBToolbar_Bar", "Toolbar_Bar"},
    {"TBToolbar_BeatDuration", "Toolbar_BeatDuration"},
    {"TBToolbar_Dynamic", "Toolbar_Dynamic"},
    {"TBToolbar_Effects", "Toolbar_Effects"},
    {"TBToolbar_Fretboard", "Toolbar_Fretboard"},
    {"TBToolbar_Keyboard", "Toolbar_Keyboard"},
    {"TBToolbar_Markers", "Toolbar_Markers"},
    {"TBToolbar_Note", "Toolbar_Note"},
    {"TBToolbar_Percussion", "Toolbar_Percussion"},
    {"TBToolbar_Play", "Toolbar_Play"},
    {"TBToolbar_Standard", "Toolbar_Standard"},
    {"TBToolbar_TrackSelector", "Toolbar_TrackSelector"},
    {"TBToolbar_Transposition", "Toolbar_Transposition"},
    {"TBToolbar_View", "Toolbar_View"},
    {"Tempo_Coef", "Tempo_Coefficient"},
    {"Tempo_Coef025", "Tempo_Coefficient025"},
    {"Tempo_Coef050", "Tempo_Coefficient050"},
    {"Tempo_Coef075", "Tempo_Coefficient075"},
    {"Tempo_Coef125", "Tempo_Coefficient125"},
    {"Tempo_Coef150", "Tempo_Coefficient150"},
    {"Tempo_Coef175", "Tempo_Coefficient175"},
    {"Tempo_Coef200", "Tempo_Coefficient200"},
    {"Tempo_Tempo", "Tempo_StartingTempo"},
    {"Tools_AssistantDynamic", "Tools_DynamicsSetup"},
    {"Tools_AssistantLetRing", "Tools_LetRingSetup"},
    {"Tools_AssistantPalmMute", "Tools_PalmMuteSetup"},
    {"Tools_CompleterReduire", "Tools_CompleteBarsWithRests"},
    {"Tools_PercussionAssistant", "View_DrumMachine"},
    {"Tools_PlacementAuto", "Tools_AutomaticFingerPositioning"},
    {"Tools_Transposer", "Tools_Transpose"},
    {"Voix_Griser", "Voice_GrayInactive"},
    {"Voix_MoveNote", "Voice_MoveNoteToActive"},
    {"ZozaAppearance", "Settings_Appearance"},
    {"ZozaAppearanceDark", "Settings_AppearanceDark"},
    {"ZozaAppearanceLight", "Settings_AppearanceLight"},
    {"ZozaAppearanceSystem", "Settings_AppearanceSystem"},
    {"ZozaInterface100", "Settings_Interface100"},
    {"ZozaInterface150", "Settings_Interface150"},
    {"ZozaInterface200", "Settings_Interface200"},
    {"ZozaInterfaceSize", "Settings_InterfaceSize"},
    {"ZozaTransposeBarsAction", "Tools_TransposeBars"},
}};

// Changes only the settings in memory. Shortcuts are moved key by key, then toolbar names are
// replaced inside the saved layouts, and the marker is set last. Keys outside the table's
// shortcuts and the two layouts are left alone.
void migrateSettings(zoza::IniSettings& settings)
{
    // A missing marker reads as false, so a file from before the renames, or a new empty one, goes
    // through the steps below; in an empty one they find nothing and only the marker is added.
    if (settings.value(QLatin1String(migratedKey), false).toBool())
        return;

    for (const SettingsRename& pair : settingsRenameTable) {
        const QString oldKey = QLatin1String(shortcutsGroup) + QLatin1String(pair.oldId);
        // Skipped without a trace: writing a value for an absent key would turn "never customised"
        // into an explicit shortcut.
        if (!settings.contains(oldKey))
            continue;
        const QString newKey = QLatin1String(shortcutsGroup) + QLatin1String(pair.newId);
        // A value already stored under the new name wins. With only "Shortcuts/Fichier_Ouvrir"
        // present, its value moves to "Shortcuts/File_Open"; with both present, "File_Open" keeps
        // its own and the old value is dropped.
        if (!settings.contains(newKey))
            settings.setValue(newKey, settings.value(oldKey));
        // Comes after the copy, which still reads the old key.
        settings.remove(oldKey);
    }

    for (const char* key : toolbarLayoutKeys) {
        if (!settings.contains(QLatin1String(key)))
            continue;
        // A copy of the stored bytes: the replacements below take effect only once it is set again
        // under the same key.
        QByteArray layout = settings.value(QLatin1String(key)).toByteArray();
        for (const SettingsRename& pair : settingsRenameTable) {
            // Other rows name actions and menus, not toolbars, and are kept out of the byte
            // search. Old and new names are both encoded with their counts, because the lengths
            // differ: "TBToolbar_Bar" counts 26 bytes and "Toolbar_Bar" 22. Replacing the text
            // alone would leave a wrong count and make the rest of the layout unreadable. A name
            // the layout does not hold changes nothing.
            if (QLatin1String(pair.oldId).startsWith(QLatin1String(renamedToolbarPrefix)))
                layout.replace(streamEncoded(pair.oldId), streamEncoded(pair.newId));
        }
        settings.setValue(QLatin1String(key), layout);
    }

    // Set even when no old key was found, so later starts skip the whole search.
    settings.setValue(QLatin1String(migratedKey), true);
}
