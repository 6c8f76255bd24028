// Effect toggles, let ring and accents, tremolo picking, wah, slides and
// dynamics as changes of a track's measures.

#include "editing_effects.h"
#include "editing_fixtures.h"

#include "default_objects.h"

#include <gtest/gtest.h>

using namespace editfx;
namespace ed = zoza::editing;

namespace {

// Passes on the result of toggleEffect, which is false when the scope holds no note or beat that
// can take the effect.
bool toggle(json& bars, const EditScope& scope, const char* id)
{
    return ed::toggleEffect(bars, scope, ed::effectToggleFor(QString::fromLatin1(id)));
}

// Writes all three flags each time, so a case starts from a known state whatever note() put there.
json withVelocity(json n, int velocity, bool accent = false, bool heavy = false, bool ghost = false)
{
    n["velocity"] = velocity;
    n["effect"]["accentuatedNote"] = accent;
    n["effect"]["heavyAccentuatedNote"] = heavy;
    n["effect"]["ghostNote"] = ghost;
    return n;
}

} // namespace

TEST(EffectToggles, SetOrClearDecidesOnceForAllTargets)
{
    json bars = measures({beat(4, {note(1, 5)}), beat(4, {note(1, 7)}), beat(2, {note(2, 3)})});
    effectOf(bars, 0, 0, 1, 0)["palmMute"] = true;
    // Both ends of a range name the start of a beat, and the last beat is included: the quarters
    // start at 960 and 1920, the half note at 2880.
    const EditScope all = range(0, 960, 0, 2880);

    // Only the middle note is muted, so the first press sets all three. Flipping each note by
    // itself would have cleared that one.
    ASSERT_TRUE(toggle(bars, all, "NoteEffect_PalmMute"));
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE(effectOf(bars, 0, 0, b, 0)["palmMute"].get<bool>()) << b;
    // Now no target lacks the effect, so the same press clears them all.
    ASSERT_TRUE(toggle(bars, all, "NoteEffect_PalmMute"));
    for (int b = 0; b < 3; ++b)
        EXPECT_FALSE(effectOf(bars, 0, 0, b, 0)["palmMute"].get<bool>()) << b;
}

TEST(EffectToggles, FlagsTheirValuesAndTheirTargets)
{
    // Staccato also sets the sounding length, whatever it was before.
    json bars = measures({beat(4, {note(1, 5)})});
    noteOf(bars, 0, 0, 0, 0)["durationPercent"] = 0.8;
    const EditScope at = cursor(0, 0, 0, 1);
    toggle(bars, at, "NoteEffect_Staccato");
    EXPECT_TRUE(effectOf(bars, 0, 0, 0, 0)["staccato"].get<bool>());
    EXPECT_EQ(noteOf(bars, 0, 0, 0, 0)["durationPercent"], 0.5);
    toggle(bars, at, "NoteEffect_Staccato");
    EXPECT_FALSE(effectOf(bars, 0, 0, 0, 0)["staccato"].get<bool>());
    // Switching off writes the full length; the 0.8 from before the first press does not come
    // back.
    EXPECT_EQ(noteOf(bars, 0, 0, 0, 0)["durationPercent"], 1.0);

    // The natural harmonic replaces an artificial one; pressed again it leaves none.
    effectOf(bars, 0, 0, 0, 0)["harmonic"] = zoza::templateFor("ArtificialHarmonic");
    toggle(bars, at, "NoteEffect_Harmonic_Natural");
    EXPECT_EQ(effectOf(bars, 0, 0, 0, 0)["harmonic"], (json{{"$type", "NaturalHarmonic"}, {"type", 1}}));
    toggle(bars, at, "NoteEffect_Harmonic_Natural");
    EXPECT_TRUE(effectOf(bars, 0, 0, 0, 0)["harmonic"].is_null());

    // Hammer-on, vibrato: plain flags of the note effect.
    toggle(bars, at, "NoteEffect_HammerOnPullOff");
    toggle(bars, at, "NoteEffect_Vibrato");
    EXPECT_TRUE(effectOf(bars, 0, 0, 0, 0)["hammer"].get<bool>());
    EXPECT_TRUE(effectOf(bars, 0, 0, 0, 0)["vibrato"].get<bool>());
}

TEST(EffectToggles, TiedAndDeadNotesByScope)
{
    // The third argument of note() is the type: 1 normal, 2 tied, 3 dead. The strings 1, 2 and 3
    // thus hold a tied, a dead and a normal note, in that order.
    json bars = measures({beat(4, {note(1, 5, 2), note(2, 5, 3), note(3, 5, 1)})});
    // A selection takes only the normal note.
    toggle(bars, range(0, 960, 0, 960), "NoteEffect_Vibrato");
    EXPECT_FALSE(effectOf(bars, 0, 0, 0, 0)["vibrato"].get<bool>());
    EXPECT_FALSE(effectOf(bars, 0, 0, 0, 1)["vibrato"].get<bool>());
    EXPECT_TRUE(effectOf(bars, 0, 0, 0, 2)["vibrato"].get<bool>());
    // At the cursor a tied note is toggled, a dead note is not.
    EXPECT_TRUE(toggle(bars, cursor(0, 0, 0, 1), "NoteEffect_Vibrato"));
    // The cursor names a string, counted from 1, while effectOf takes the note's index in the
    // beat, counted from 0.
    EXPECT_TRUE(effectOf(bars, 0, 0, 0, 0)["vibrato"].get<bool>());
    EXPECT_FALSE(toggle(bars, cursor(0, 0, 0, 2), "NoteEffect_Vibrato"));
    EXPECT_FALSE(effectOf(bars, 0, 0, 0, 1)["vibrato"].get<bool>());
}

TEST(EffectToggles, BeatEffectsSkipBeatsWithoutNotesAndIgnoreTheCursorString)
{
    json bars = measures({beat(4, {note(3, 5)}), beat(4), beat(2, {note(1, 0)})});
    // The stroke values are 0 for none, 1 for up and 2 for down. A down stroke does not count as
    // having the effect, so the first press sets up on both beats with notes, and only the second
    // press clears them.
    beatOf(bars, 0, 0, 2)["effect"]["pickStroke"]["value"] = 2;

    EXPECT_TRUE(toggle(bars, range(0, 960, 0, 2880), "BeatEffect_PickStroke_Up"));
    EXPECT_EQ(beatOf(bars, 0, 0, 0)["effect"]["pickStroke"]["value"], 1);
    EXPECT_EQ(beatOf(bars, 0, 0, 1)["effect"]["pickStroke"]["value"], 0); // the rest
    EXPECT_EQ(beatOf(bars, 0, 0, 2)["effect"]["pickStroke"]["value"], 1); // down became up
    toggle(bars, range(0, 960, 0, 2880), "BeatEffect_PickStroke_Up");
    EXPECT_EQ(beatOf(bars, 0, 0, 2)["effect"]["pickStroke"]["value"], 0);

    // At the cursor the beat counts whatever string the cursor stands on.
    EXPECT_TRUE(toggle(bars, cursor(0, 0, 0, 6), "BeatEffect_FadeIn"));
    EXPECT_TRUE(beatOf(bars, 0, 0, 0)["effect"]["fadeIn"].get<bool>());
    EXPECT_TRUE(toggle(bars, cursor(0, 0, 0, 6), "BeatEffect_WideVibrato"));
    EXPECT_TRUE(beatOf(bars, 0, 0, 0)["effect"]["vibrato"].get<bool>());
    EXPECT_FALSE(toggle(bars, cursor(0, 0, 1, 1), "BeatEffect_FadeIn")); // a rest
}

TEST(Accents, VelocityRules)
{
    struct Case
    {
        const char* name;
        json before;
        const char* id;
        // The expected value follows from a base: the velocity less 16 for an accent or 32 for a
        // heavy one, but at least 15. The new mark adds its 16 or 32, up to 127. Heavy over accent
        // is 111 - 16 + 32 = 127, and removing heavy from 20 stops at 15. The upper limit loses
        // information: 120 with an accent becomes 127, and removing it gives 111.
        int velocity;
        // At most one of the two is expected to be set, since either mark replaces the other.
        bool accent, heavy;
    } cases[] = {
        {"accent", withVelocity(note(1, 5), 95), "NoteEffect_Accent", 111, true, false},
        {"heavy over accent", withVelocity(note(1, 5), 111, true), "NoteEffect_HeavyAccent", 127, false, true},
        {"heavy removed", withVelocity(note(1, 5), 127, false, true), "NoteEffect_HeavyAccent", 95, false, false},
        {"accent at the limit", withVelocity(note(1, 5), 120), "NoteEffect_Accent", 127, true, false},
        {"accent removed", withVelocity(note(1, 5), 127, true), "NoteEffect_Accent", 111, false, false},
        {"base never below 15", withVelocity(note(1, 5), 20, false, true), "NoteEffect_HeavyAccent", 15, false,
         false},
        {"ghost note replaced", withVelocity(note(1, 5), 60, false, false, true), "NoteEffect_Accent", 76, true,
         false},
        {"dead notes take accents", withVelocity(note(1, 5, 3), 95), "NoteEffect_HeavyAccent", 127, false, true},
    };
    for (const Case& c : cases) {
        json bars = measures({beat(4, {c.before})});
        ASSERT_TRUE(ed::toggleLetRingOrAccent(bars, cursor(0, 0, 0, 1), QString::fromLatin1(c.id))) << c.name;
        const json& n = noteOf(bars, 0, 0, 0, 0);
        EXPECT_EQ(n["velocity"], c.velocity) << c.name;
        EXPECT_EQ(n["effect"]["accentuatedNote"], c.accent) << c.name;
        EXPECT_EQ(n["effect"]["heavyAccentuatedNote"], c.heavy) << c.name;
        EXPECT_FALSE(n["effect"]["ghostNote"].get<bool>()) << c.name;
    }
}

TEST(Accents, VelocityDefaultsWhenAbsentAndEveryTargetIsSetTogether)
{
    json plain = note(1, 5);
    // Without a stored velocity the note counts as 95, which the accent raises to the 111 expected
    // below.
    plain.erase("velocity");
    json bars = measures({beat(4, {plain}), beat(4, {withVelocity(note(1, 5), 111, true)})});
    ASSERT_TRUE(ed::toggleLetRingOrAccent(bars, range(0, 960, 0, 1920), QStringLiteral("NoteEffect_Accent")));
    // One target lacked the accent: both have it, the accented one unchanged.
    EXPECT_EQ(noteOf(bars, 0, 0, 0, 0)["velocity"], 111);
    // Adding 16 to the stored 111 again would give 127, so the old accent must come off before the
    // new one is applied.
    EXPECT_EQ(noteOf(bars, 0, 0, 1, 0)["velocity"], 111);
    EXPECT_EQ(ed::letRingAccentLabel(QStringLiteral("NoteEffect_HeavyAccent")), QStringLiteral("Heavy accentuated note"));
}

TEST(LetRing, NormalNotesOnlyAndFullLength)
{
    json bars = measures({beat(4, {note(1, 5, 1), note(2, 5, 2), note(3, 5, 3)})});
    // Shortened first, so that the full length checked below can only come from the toggle.
    noteOf(bars, 0, 0, 0, 0)["durationPercent"] = 0.5;
    // A tied note at the cursor is refused here, although toggleEffect accepts one for vibrato.
    EXPECT_FALSE(ed::toggleLetRingOrAccent(bars, cursor(0, 0, 0, 2), QStringLiteral("NoteEffect_LetRing")));
    EXPECT_FALSE(ed::toggleLetRingOrAccent(bars, cursor(0, 0, 0, 3), QStringLiteral("NoteEffect_LetRing")));
    ASSERT_TRUE(ed::toggleLetRingOrAccent(bars, range(0, 960, 0, 960), QStringLiteral("NoteEffect_LetRing")));
    EXPECT_TRUE(effectOf(bars, 0, 0, 0, 0)["letRing"].get<bool>());
    EXPECT_EQ(noteOf(bars, 0, 0, 0, 0)["durationPercent"], 1.0);
    EXPECT_FALSE(effectOf(bars, 0, 0, 0, 1)["letRing"].get<bool>());
    EXPECT_FALSE(effectOf(bars, 0, 0, 0, 2)["letRing"].get<bool>());
}

TEST(TremoloPicking, ValueOfTheIdAndReplacementOfAnotherValue)
{
    EXPECT_EQ(ed::tremoloPickingValue(QStringLiteral("NoteEffect_TremoloPicking_1")), 8);
    EXPECT_EQ(ed::tremoloPickingValue(QStringLiteral("NoteEffect_TremoloPicking_2")), 16);
    EXPECT_EQ(ed::tremoloPickingValue(QStringLiteral("NoteEffect_TremoloPicking_3")), 32);
    // A suffix that is not recognised gives 4 and no error.
    EXPECT_EQ(ed::tremoloPickingValue(QStringLiteral("NoteEffect_TremoloPicking_x")), 4);

    // A tied and a dead note, both of which take tremolo picking even in a selection.
    json bars = measures({beat(4, {note(1, 5, 2)}), beat(4, {note(1, 7, 3)})});
    const EditScope both = range(0, 960, 0, 1920);
    ASSERT_TRUE(ed::toggleTremoloPicking(bars, both, 8));
    ASSERT_TRUE(ed::toggleTremoloPicking(bars, both, 16)); // 8 is replaced, not removed
    for (int b = 0; b < 2; ++b)
        EXPECT_EQ(effectOf(bars, 0, 0, b, 0)["tremoloPicking"]["duration"]["value"], 16) << b;
    EXPECT_EQ(effectOf(bars, 0, 0, 0, 0)["tremoloPicking"]["$type"], "TremoloPickingEffect");
    // Both notes hold 16 by now, so asking for 16 again removes it and leaves null instead of an
    // effect object.
    ASSERT_TRUE(ed::toggleTremoloPicking(bars, both, 16));
    EXPECT_TRUE(effectOf(bars, 0, 0, 0, 0)["tremoloPicking"].is_null());
    EXPECT_TRUE(effectOf(bars, 0, 0, 1, 0)["tremoloPicking"].is_null());
    EXPECT_FALSE(ed::toggleTremoloPicking(bars, cursor(0, 0, 0, 4), 8)); // no note on string 4
}

TEST(Wah, SettingsOfABeatsMixTableChange)
{
    json b = beat(4, {note(1, 5)});
    ASSERT_TRUE(b["effect"]["mixTableChange"].is_null());

    ed::setBeatWah(b, ed::wahValueFor(QStringLiteral("WahWah_Open")));
    EXPECT_EQ(b["effect"]["mixTableChange"]["wah"], (json{{"$type", "WahEffect"}, {"value", 0}, {"display", false}}));
    EXPECT_EQ(b["effect"]["mixTableChange"]["$type"], "MixTableChange");
    // Setting and removing are one call: the value is compared with the stored one, and an equal
    // value takes the wah away. The mix-table change held nothing else, so it goes back to null as
    // a whole.
    ed::setBeatWah(b, 0); // the same setting again removes it
    EXPECT_TRUE(b["effect"]["mixTableChange"].is_null());

    ed::setBeatWah(b, ed::wahValueFor(QStringLiteral("WahWah_On")));
    EXPECT_EQ(b["effect"]["mixTableChange"]["wah"]["value"], -1);
    EXPECT_EQ(b["effect"]["mixTableChange"]["wah"]["display"], true);
    ed::setBeatWah(b, -1);
    EXPECT_TRUE(b["effect"]["mixTableChange"].is_null());

    ed::setBeatWah(b, ed::wahValueFor(QStringLiteral("WahWah_Close")));
    // Set by hand, so that the false expected after Off shows that the flag is written along with
    // the value. Close and Off differ in value, so this call replaces the wah and does not remove
    // it.
    b["effect"]["mixTableChange"]["wah"]["display"] = true;
    ed::setBeatWah(b, ed::wahValueFor(QStringLiteral("WahWah_Off")));
    EXPECT_EQ(b["effect"]["mixTableChange"]["wah"]["value"], -2);
    EXPECT_EQ(b["effect"]["mixTableChange"]["wah"]["display"], false);

    // A mix-table change that sets something else stays when the wah goes.
    ed::setBeatWah(b, -2);
    ASSERT_TRUE(b["effect"]["mixTableChange"].is_null());
    b["effect"]["mixTableChange"] = zoza::templateFor("MixTableChange");
    b["effect"]["mixTableChange"]["tempoName"] = "Allegro";
    ed::setBeatWah(b, 100);
    // The second call with 100 matches the stored value and removes the wah, but the tempo name
    // keeps the object alive.
    ed::setBeatWah(b, 100);
    ASSERT_TRUE(b["effect"]["mixTableChange"].is_object());
    // In a change that stays, a removed wah is stored as -1, the same number WahWah_On writes, so
    // the value alone does not tell the two apart.
    EXPECT_EQ(b["effect"]["mixTableChange"]["wah"]["value"], -1);
}

namespace {

json slides(std::initializer_list<int> values)
{
    // Has to start as an array: a default json is null, and slides({}) would then not equal the
    // empty list of a note without slides.
    json list = json::array();
    for (int v : values)
        list.push_back({{"$enum", "SlideType"}, {"value", v}});
    return list;
}

} // namespace

TEST(Slides, FamiliesReplaceAndRemove)
{
    struct Case
    {
        const char* name;
        json before;
        const char* id;
        // Shift 1 and legato 2 replace each other, as do into from below -1 and into from above
        // -2, while the out slides 3 and 4 leave both pairs alone. The old entry of the family is
        // dropped and the new one goes to the end, unless the same slide was there already, which
        // only removes it. Order matters, because the lists are compared as arrays.
        json after;
    } cases[] = {
        {"legato on a plain note", slides({}), "NoteEffect_LegatoSlide", slides({2})},
        {"legato again", slides({2}), "NoteEffect_LegatoSlide", slides({})},
        {"shift replaces legato", slides({2}), "NoteEffect_ShiftSlide", slides({1})},
        {"other families kept in order", slides({-1, 2}), "NoteEffect_SlideOutUp", slides({-1, 2, 4})},
        {"into from above replaces from below", slides({-1}), "NoteEffect_SlideIntoAbove", slides({-2})},
        {"out down removed, others kept", slides({-2, 3, 1}), "NoteEffect_SlideOutDown", slides({-2, 1})},
        {"an entry of no family stays", slides({0}), "NoteEffect_SlideIntoBelow", slides({0, -1})},
    };
    for (const Case& c : cases) {
        json n = note(1, 5);
        n["effect"]["slides"] = c.before;
        json bars = measures({beat(4, {n})});
        ASSERT_TRUE(ed::applySlide(bars, cursor(0, 0, 0, 1), ed::slideTypeFor(QString::fromLatin1(c.id)))) << c.name;
        EXPECT_EQ(effectOf(bars, 0, 0, 0, 0)["slides"], c.after) << c.name;
    }
}

TEST(Slides, SelectionTargets)
{
    json tied = note(1, 5, 2);
    tied["effect"]["slides"] = slides({2});
    json bars = barsOf({Voices{{beat(4, {tied}), beat(4, {note(2, 5, 3)})}, {beat(2, {note(6, 0)})}}});
    // Whole bars with the cursor in the second voice: only that voice.
    ASSERT_TRUE(ed::applySlide(bars, range(0, 960, 0, 960, true, 1), 2));
    EXPECT_EQ(effectOf(bars, 0, 1, 0, 0)["slides"], slides({2}));
    // The dead note had no slide, so it would have gained one if the first voice had been taken in
    // too.
    EXPECT_EQ(effectOf(bars, 0, 0, 1, 0)["slides"], slides({}));
    // Tied and dead notes take slides; one had legato, the other none: both end with it.
    ASSERT_TRUE(ed::applySlide(bars, range(0, 960, 0, 1920), 2));
    EXPECT_EQ(effectOf(bars, 0, 0, 0, 0)["slides"], slides({2}));
    // The choice is made once for the selection. Made for each note, it would have taken the
    // legato off the tied one.
    EXPECT_EQ(effectOf(bars, 0, 0, 1, 0)["slides"], slides({2}));
    EXPECT_FALSE(ed::applySlide(bars, cursor(0, 0, 0, 3), 2));
}

TEST(Dynamics, LevelsAndTargets)
{
    const char* levels[] = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};
    // The levels lie 16 apart, from 15 for ppp to 127 for fff; f, with i = 5, is 95.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ed::dynamicVelocity(QStringLiteral("Dynamic_") + QString::fromLatin1(levels[i])), 16 * i + 15);
    // This id has the same prefix but names no level, so it gives -1 as an unknown level does.
    EXPECT_EQ(ed::dynamicVelocity(QStringLiteral("Dynamic_ApplyToChord")), -1);
    EXPECT_EQ(ed::dynamicVelocity(QStringLiteral("Dynamic_sfz")), -1);

    // Kept constant and copied before each call, so every check starts from three notes at 95.
    const json chord = measures({beat(4, {note(1, 5, 1), note(2, 5, 2), note(3, 5, 3)})});
    auto velocities = [](json& bars) {
        std::vector<int> v;
        for (const json& n : beatOf(bars, 0, 0, 0)["notes"])
            v.push_back(n["velocity"].get<int>());
        return v;
    };
    json bars = chord;
    ed::applyDynamic(bars, cursor(0, 0, 0, 2), 79, false);
    EXPECT_EQ(velocities(bars), (std::vector<int>{95, 79, 95}));
    bars = chord;
    // The last argument spreads the level from the note on the cursor's string to the whole chord;
    // with false, only string 2 changed.
    ed::applyDynamic(bars, cursor(0, 0, 0, 2), 79, true);
    EXPECT_EQ(velocities(bars), (std::vector<int>{79, 79, 79}));
    // A selection takes every note, tied and dead ones too, whatever the chord setting.
    bars = chord;
    ed::applyDynamic(bars, range(0, 960, 0, 960), 31, false);
    EXPECT_EQ(velocities(bars), (std::vector<int>{31, 31, 31}));
}
