#include "default_objects.h"

namespace zoza {

// The one default-object text. Both libraries compile this file, so a document
// made by either is read by the other without conversion. Every new typed
// object of a score document is a copy of one of these entries.
const char* defaultObjectsText()
{
    return
    R"zoza({"Song":{"$type":"Song","versionTuple":null,"clipboard":null,"title":"","subtitle":"","artist":")zoza"
    R"zoza(","album":"","words":"","music":"","copyright":"","tab":"","instructions":"","notice":[],"lyrics)zoza"
    R"zoza(":{"$type":"Lyrics","trackChoice":0,"lines":[{"$type":"LyricLine","startingMeasure":1,"lyrics":")zoza"
    R"zoza("},{"$type":"LyricLine","startingMeasure":1,"lyrics":""},{"$type":"LyricLine","startingMeasure":)zoza"
    R"zoza(1,"lyrics":""},{"$type":"LyricLine","startingMeasure":1,"lyrics":""},{"$type":"LyricLine","start)zoza"
    R"zoza(ingMeasure":1,"lyrics":""}]},"pageSetup":{"$type":"PageSetup","pageSize":{"$type":"Point","x":21)zoza"
    R"zoza(0,"y":297},"pageMargin":{"$type":"Padding","right":10,"top":15,"left":10,"bottom":10},"scoreSize)zoza"
    R"zoza(Proportion":1.0,"headerAndFooter":{"$enum":"HeaderFooterElements","value":511},"title":"%title%")zoza"
    R"zoza(,"subtitle":"%subtitle%","artist":"%artist%","album":"%album%","words":"Words by %words%","music)zoza"
    R"zoza(":"Music by %music%","wordsAndMusic":"Words & Music by %WORDSMUSIC%","copyright":"Copyright %cop)zoza"
    R"zoza(yright%\nAll Rights Reserved - International Copyright Secured","pageNumber":"Page %N%/%P%"},"te)zoza"
    R"zoza(mpoName":"","tempo":120,"hideTempo":false,"key":{"$enum":"KeySignature","value":[0,0]},"measureH)zoza"
    R"zoza(eaders":[],"tracks":[],"masterEffect":{"$type":"RSEMasterEffect","volume":0,"reverb":0,"equalize)zoza"
    R"zoza(r":{"$type":"RSEEqualizer","knobs":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],"gain":0.0}}},"Trac)zoza"
    R"zoza(k":{"$type":"Track","number":1,"fretCount":24,"offset":0,"isPercussionTrack":false,"is12Stringed)zoza"
    R"zoza(ZororoTrack":false,"isBanjoTrack":false,"isVisible":true,"isSolo":false,"isMute":false,"indicate)zoza"
    R"zoza(Tuning":false,"name":"Track 1","measures":[],"strings":[],"port":1,"channel":{"$type":"MidiChann)zoza"
    R"zoza(el","channel":0,"effectChannel":1,"instrument":25,"volume":104,"balance":64,"chorus":0,"reverb":)zoza"
    R"zoza(0,"phaser":0,"tremolo":0,"bank":0},"color":{"$type":"Color","r":255,"g":0,"b":0},"settings":{"$t)zoza"
    R"zoza(ype":"TrackSettings","tablature":true,"notation":true,"diagramsAreBelow":false,"showRhythm":fals)zoza"
    R"zoza(e,"forceHorizontal":false,"forceChannels":false,"diagramList":true,"diagramsInScore":false,"auto)zoza"
    R"zoza(LetRing":false,"autoBrush":false,"extendRhythmic":false},"useRSE":false,"rse":{"$type":"TrackRSE)zoza"
    R"zoza(","instrument":{"$type":"RSEInstrument","instrument":-1,"unknown":-1,"soundBank":-1,"effectNumbe)zoza"
    R"zoza(r":-1,"effectCategory":"","effect":""},"equalizer":{"$type":"RSEEqualizer","knobs":[0.0,0.0,0.0])zoza"
    R"zoza(,"gain":0.0},"humanize":0,"autoAccentuation":{"$enum":"Accentuation","value":0}},"clefTranspose")zoza"
    R"zoza(:null,"clefTransposeSecondary":null},"Measure":{"$type":"Measure","voices":[{"$type":"Voice","be)zoza"
    R"zoza(ats":[],"direction":{"$enum":"VoiceDirection","value":0}},{"$type":"Voice","beats":[],"direction)zoza"
    R"zoza(":{"$enum":"VoiceDirection","value":0}}],"lineBreak":{"$enum":"LineBreak","value":0},"headerInde)zoza"
    R"zoza(x":0},"Voice":{"$type":"Voice","beats":[],"direction":{"$enum":"VoiceDirection","value":0}},"Bea)zoza"
    R"zoza(t":{"$type":"Beat","notes":[],"duration":{"$type":"Duration","value":4,"isDotted":false,"tuplet")zoza"
    R"zoza(:{"$type":"Tuplet","enters":1,"times":1}},"text":null,"start":null,"effect":{"$type":"BeatEffect)zoza"
    R"zoza(","stroke":{"$type":"BeatStroke","direction":{"$enum":"BeatStrokeDirection","value":0},"value":0)zoza"
    R"zoza(},"hasRasgueado":false,"pickStroke":{"$enum":"BeatStrokeDirection","value":0},"chord":null,"fade)zoza"
    R"zoza(In":false,"tremoloBar":null,"mixTableChange":null,"slapEffect":{"$enum":"SlapEffect","value":0},)zoza"
    R"zoza("vibrato":false},"octave":{"$enum":"Octave","value":0},"display":{"$type":"BeatDisplay","breakBe)zoza"
    R"zoza(am":false,"forceBeam":false,"beamDirection":{"$enum":"VoiceDirection","value":0},"tupletBracket")zoza"
    R"zoza(:{"$enum":"TupletBracket","value":0},"breakSecondary":0,"breakSecondaryTuplet":false,"forceBrack)zoza"
    R"zoza(et":false},"status":{"$enum":"BeatStatus","value":0}},"Note":{"$type":"Note","value":0,"velocity)zoza"
    R"zoza(":95,"string":0,"effect":{"$type":"NoteEffect","accentuatedNote":false,"bend":null,"ghostNote":f)zoza"
    R"zoza(alse,"grace":null,"hammer":false,"harmonic":null,"heavyAccentuatedNote":false,"leftHandFinger":{)zoza"
    R"zoza("$enum":"Fingering","value":-1},"letRing":false,"palmMute":false,"rightHandFinger":{"$enum":"Fin)zoza"
    R"zoza(gering","value":-1},"slides":[],"staccato":false,"tremoloPicking":null,"trill":null,"vibrato":fa)zoza"
    R"zoza(lse},"durationPercent":1.0,"swapAccidentals":false,"type":{"$enum":"NoteType","value":0}},"Chord)zoza"
    R"zoza(":{"$type":"Chord","length":6,"sharp":null,"root":null,"type":null,"extension":null,"bass":null,)zoza"
    R"zoza("tonality":null,"add":null,"name":"","fifth":null,"ninth":null,"eleventh":null,"firstFret":null,)zoza"
    R"zoza("strings":[-1,-1,-1,-1,-1,-1],"barres":[],"omissions":[],"fingerings":[],"show":null,"newFormat")zoza"
    R"zoza(:null},"PitchClass":{"$type":"PitchClass","just":0,"accidental":0,"value":0,"intonation":"sharp")zoza"
    R"zoza(},"MixTableItem":{"$type":"MixTableItem","value":0,"duration":0,"allTracks":false},"BendPoint":{)zoza"
    R"zoza("$type":"BendPoint","position":0,"value":0,"vibrato":false},"Barre":{"$type":"Barre","fret":0,"s)zoza"
    R"zoza(tart":0,"end":0},"ZororoString":{"$type":"ZororoString","number":1,"value":64},"DirectionSign":{)zoza"
    R"zoza("$type":"DirectionSign","name":""},"Point":{"$type":"Point","x":0,"y":0},"Padding":{"$type":"Pad)zoza"
    R"zoza(ding","right":0,"top":0,"left":0,"bottom":0},"RepeatGroup":{"$type":"RepeatGroup","measureHeader)zoza"
    R"zoza(s":[],"closings":[],"openings":[],"isClosed":false},"Clipboard":{"$type":"Clipboard","startMeasu)zoza"
    R"zoza(re":1,"stopMeasure":1,"startTrack":1,"stopTrack":1,"startBeat":1,"stopBeat":1,"subBarCopy":false)zoza"
    R"zoza(},"LyricLine":{"$type":"LyricLine","startingMeasure":1,"lyrics":""},"Lyrics":{"$type":"Lyrics",")zoza"
    R"zoza(trackChoice":0,"lines":[{"$type":"LyricLine","startingMeasure":1,"lyrics":""},{"$type":"LyricLin)zoza"
    R"zoza(e","startingMeasure":1,"lyrics":""},{"$type":"LyricLine","startingMeasure":1,"lyrics":""},{"$typ)zoza"
    R"zoza(e":"LyricLine","startingMeasure":1,"lyrics":""},{"$type":"LyricLine","startingMeasure":1,"lyrics)zoza"
    R"zoza(":""}]},"PageSetup":{"$type":"PageSetup","pageSize":{"$type":"Point","x":210,"y":297},"pageMargi)zoza"
    R"zoza(n":{"$type":"Padding","right":10,"top":15,"left":10,"bottom":10},"scoreSizeProportion":1.0,"head)zoza"
    R"zoza(erAndFooter":{"$enum":"HeaderFooterElements","value":511},"title":"%title%","subtitle":"%subtitl)zoza"
    R"zoza(e%","artist":"%artist%","album":"%album%","words":"Words by %words%","music":"Music by %music%",)zoza"
    R"zoza("wordsAndMusic":"Words & Music by %WORDSMUSIC%","copyright":"Copyright %copyright%\nAll Rights R)zoza"
    R"zoza(eserved - International Copyright Secured","pageNumber":"Page %N%/%P%"},"RSEEqualizer":{"$type":)zoza"
    R"zoza("RSEEqualizer","knobs":[],"gain":0.0},"RSEMasterEffect":{"$type":"RSEMasterEffect","volume":0,"r)zoza"
    R"zoza(everb":0,"equalizer":{"$type":"RSEEqualizer","knobs":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],")zoza"
    R"zoza(gain":0.0}},"MidiChannel":{"$type":"MidiChannel","channel":0,"effectChannel":1,"instrument":25,")zoza"
    R"zoza(volume":104,"balance":64,"chorus":0,"reverb":0,"phaser":0,"tremolo":0,"bank":0},"Tuplet":{"$type)zoza"
    R"zoza(":"Tuplet","enters":1,"times":1},"Duration":{"$type":"Duration","value":4,"isDotted":false,"tupl)zoza"
    R"zoza(et":{"$type":"Tuplet","enters":1,"times":1}},"TimeSignature":{"$type":"TimeSignature","numerator)zoza"
    R"zoza(":4,"denominator":{"$type":"Duration","value":4,"isDotted":false,"tuplet":{"$type":"Tuplet","ent)zoza"
    R"zoza(ers":1,"times":1}},"beams":[2,2,2,2]},"MeasureHeader":{"$type":"MeasureHeader","number":1,"start)zoza"
    R"zoza(":960,"hasDoubleBar":false,"keySignature":{"$enum":"KeySignature","value":[0,0]},"timeSignature")zoza"
    R"zoza(:{"$type":"TimeSignature","numerator":4,"denominator":{"$type":"Duration","value":4,"isDotted":f)zoza"
    R"zoza(alse,"tuplet":{"$type":"Tuplet","enters":1,"times":1}},"beams":[2,2,2,2]},"marker":null,"isRepea)zoza"
    R"zoza(tOpen":false,"repeatAlternative":0,"repeatClose":-1,"tripletFeel":{"$enum":"TripletFeel","value")zoza"
    R"zoza(:0},"direction":null,"fromDirection":null},"Marker":{"$type":"Marker","title":"Section","color":)zoza"
    R"zoza({"$type":"Color","r":255,"g":0,"b":0}},"TrackSettings":{"$type":"TrackSettings","tablature":true)zoza"
    R"zoza(,"notation":true,"diagramsAreBelow":false,"showRhythm":false,"forceHorizontal":false,"forceChann)zoza"
    R"zoza(els":false,"diagramList":true,"diagramsInScore":false,"autoLetRing":false,"autoBrush":false,"ext)zoza"
    R"zoza(endRhythmic":false},"RSEInstrument":{"$type":"RSEInstrument","instrument":-1,"unknown":-1,"sound)zoza"
    R"zoza(Bank":-1,"effectNumber":-1,"effectCategory":"","effect":""},"TrackRSE":{"$type":"TrackRSE","inst)zoza"
    R"zoza(rument":{"$type":"RSEInstrument","instrument":-1,"unknown":-1,"soundBank":-1,"effectNumber":-1,")zoza"
    R"zoza(effectCategory":"","effect":""},"equalizer":{"$type":"RSEEqualizer","knobs":[0.0,0.0,0.0],"gain")zoza"
    R"zoza(:0.0},"humanize":0,"autoAccentuation":{"$enum":"Accentuation","value":0}},"BeatStroke":{"$type":)zoza"
    R"zoza("BeatStroke","direction":{"$enum":"BeatStrokeDirection","value":0},"value":0},"BeatEffect":{"$ty)zoza"
    R"zoza(pe":"BeatEffect","stroke":{"$type":"BeatStroke","direction":{"$enum":"BeatStrokeDirection","valu)zoza"
    R"zoza(e":0},"value":0},"hasRasgueado":false,"pickStroke":{"$enum":"BeatStrokeDirection","value":0},"ch)zoza"
    R"zoza(ord":null,"fadeIn":false,"tremoloBar":null,"mixTableChange":null,"slapEffect":{"$enum":"SlapEffe)zoza"
    R"zoza(ct","value":0},"vibrato":false},"BeatDisplay":{"$type":"BeatDisplay","breakBeam":false,"forceBea)zoza"
    R"zoza(m":false,"beamDirection":{"$enum":"VoiceDirection","value":0},"tupletBracket":{"$enum":"TupletBr)zoza"
    R"zoza(acket","value":0},"breakSecondary":0,"breakSecondaryTuplet":false,"forceBracket":false},"Natural)zoza"
    R"zoza(Harmonic":{"$type":"NaturalHarmonic","type":1},"ArtificialHarmonic":{"$type":"ArtificialHarmonic)zoza"
    R"zoza(","type":2,"pitch":null,"octave":null},"TappedHarmonic":{"$type":"TappedHarmonic","type":3,"fret)zoza"
    R"zoza(":null},"PinchHarmonic":{"$type":"PinchHarmonic","type":4},"SemiHarmonic":{"$type":"SemiHarmonic)zoza"
    R"zoza(","type":5},"GraceEffect":{"$type":"GraceEffect","duration":32,"fret":0,"isDead":false,"isOnBeat)zoza"
    R"zoza(":false,"transition":{"$enum":"GraceEffectTransition","value":0},"velocity":95},"TrillEffect":{")zoza"
    R"zoza($type":"TrillEffect","fret":0,"duration":{"$type":"Duration","value":4,"isDotted":false,"tuplet")zoza"
    R"zoza(:{"$type":"Tuplet","enters":1,"times":1}}},"TremoloPickingEffect":{"$type":"TremoloPickingEffect)zoza"
    R"zoza(","duration":{"$type":"Duration","value":4,"isDotted":false,"tuplet":{"$type":"Tuplet","enters":)zoza"
    R"zoza(1,"times":1}}},"NoteEffect":{"$type":"NoteEffect","accentuatedNote":false,"bend":null,"ghostNote)zoza"
    R"zoza(":false,"grace":null,"hammer":false,"harmonic":null,"heavyAccentuatedNote":false,"leftHandFinger)zoza"
    R"zoza(":{"$enum":"Fingering","value":-1},"letRing":false,"palmMute":false,"rightHandFinger":{"$enum":")zoza"
    R"zoza(Fingering","value":-1},"slides":[],"staccato":false,"tremoloPicking":null,"trill":null,"vibrato")zoza"
    R"zoza(:false},"WahEffect":{"$type":"WahEffect","value":-1,"display":false},"MixTableChange":{"$type":")zoza"
    R"zoza(MixTableChange","instrument":null,"rse":{"$type":"RSEInstrument","instrument":-1,"unknown":-1,"s)zoza"
    R"zoza(oundBank":-1,"effectNumber":-1,"effectCategory":"","effect":""},"volume":null,"balance":null,"ch)zoza"
    R"zoza(orus":null,"reverb":null,"phaser":null,"tremolo":null,"tempoName":"","tempo":null,"hideTempo":tr)zoza"
    R"zoza(ue,"wah":null,"useRSE":false},"BendEffect":{"$type":"BendEffect","type":{"$enum":"BendType","val)zoza"
    R"zoza(ue":0},"value":0,"points":[]}})zoza";
}

namespace {

zoza::Json parseDefaultObjects()
{
    // No callback, exceptions on, no comments: a failure propagates to the
    // first caller and the static stays unbuilt, so the next call parses again.
    return zoza::Json::parse(defaultObjectsText(), nullptr, true, false);
}

} // namespace

const zoza::Json& typeTemplates()
{
    static const zoza::Json table = parseDefaultObjects();
    return table;
}

zoza::Json templateFor(const char* type)
{
    return typeTemplates().at(type);
}

} // namespace zoza
