#pragma once

// The GPIF XML as a tree of elements, with look-ups that never fail (a missing
// element reads as the empty node) and the identifier look-up that does.

#include <QString>
#include <QStringList>

#include "read_failure.h"
#include "require.h"
#include "score_limits.h"
#include "zoza_json.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QXmlStreamReader;

namespace zoza::gp {

inline constexpr int gpifMaxDepth = 63;
// The most attributes of one element. Elements of a score carry a handful;
// the XML reader compares each attribute's name with those before it.
inline constexpr int gpifMaxAttributes = 64;
// The longest element text or attribute value kept, in characters. The
// longest texts of a score (a track's lyrics) run to some kilobytes; the
// limit keeps a few kilobytes of compressed file from unpacking into a text
// of a hundred megabytes that every later copy of the score would carry.
inline constexpr qsizetype gpifMaxTextLength = 1 << 20;

// The attributes of one element, by local name. Elements carry a handful at
// most, so a flat list is both faster to search and far smaller than a hash
// table per element (which would cost about a kilobyte each on a tree of
// millions of elements).
class GpifAttributes {
  public:
    // A later attribute of the same local name replaces the earlier one.
    void insert(const QString& name, const QString& value);
    // The value, or an empty text when there is none.
    QString value(const QString& name) const;
    bool contains(const QString& name) const;
    std::size_t size() const { return items_.size(); }

  private:
    std::vector<std::pair<QString, QString>> items_;
};

struct GpifNode {
    QString name;
    QString text; // character data directly inside, without the white space around it
    GpifAttributes attributes;
    std::vector<GpifNode> children;

    // The first child of that exact name, or the empty node.
    const GpifNode& child(const QString& childName) const;
    // The child of "Properties" whose attribute "name" matches, or the empty node.
    const GpifNode& property(const QString& propertyName) const;
    // The number in the "Float" child of the property prefix + name, or the
    // fallback when it is missing, unreadable or not finite.
    double floatProperty(const QString& prefix, const QString& propertyName, double fallback) const;

    bool exists() const { return !name.isEmpty(); }
    QString trimmed() const { return text.trimmed(); }
    QString attribute(const QString& attributeName) const { return attributes.value(attributeName); }
};

// The trimmed text of the first child of that name (empty when there is none).
inline QString childText(const GpifNode& node, const char* name)
{
    return node.child(QLatin1String(name)).trimmed();
}

// The shared node that every missed look-up returns; never written.
const GpifNode& emptyGpifNode();

// What the markup of a GPIF score holds, counted before it is read: its
// elements, their attributes, and the bytes of their names, attribute values
// and texts (without the white space around a text); and the characters, in
// UTF-16 code units, of its longest token (a text, a tag with its attribute
// values, a comment, a CDATA section or a processing instruction), which the
// XML reader holds whole while it reads it.
struct GpifMarkupShape {
    std::uint64_t elements = 0;
    std::uint64_t attributes = 0;
    std::uint64_t textBytes = 0;
    std::uint64_t longestToken = 0;
};

// The bytes that reading that markup takes beside the markup itself at the
// least: every element's node and every attribute's name and value in the
// tree, every text as UTF-16, and the longest token as the reader holds it.
// What the tree holds is counted as it is built; this only tells a markup
// plainly too large to begin reading.
long long gpifReadingLeastBytes(const GpifMarkupShape& shape);

// Reads the element the reader stands on (a start element) with its subtree,
// leaving the reader after its end element. `elementsLeft` is what the tree
// may still take, elements and attributes together (what the markup was
// counted to hold, its memory allowed for).
GpifNode readGpifElement(QXmlStreamReader& reader, int depth, std::uint64_t& elementsLeft);

// Base-10 conversion of the whole text; the fallback when it is no 32-bit integer.
int toIntOr(const QString& text, int fallback);
// The text split at runs of white space, without empty parts.
QStringList splitWhitespace(const QString& text);
// White space between the parts of a list.
inline bool isListSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
// The part of that index (from 0) of the text split at runs of white space,
// or an empty view when there are fewer parts; read without splitting the
// rest.
QStringView listItem(QStringView text, qsizetype index);
std::string toUtf8String(const QString& text);

// The chord diagrams that the beats of one output track may name, by
// identifier: a staff's own collections stand before its track's, and in each
// the later of two items of one identifier wins. A holder's items are indexed
// once, and a chord object is built when a beat first names it, once for the
// output track: a collection may list thousands of items, or one identifier
// thousands of times, that no beat names.
class GpifChords {
  public:
    // The track's collections, for each of its staves.
    void readTrack(const GpifNode& gpifTrack);
    // The staff's collections, before the track's; the track itself when it
    // has no staves.
    void readStaff(const GpifNode& staffNode);
    // An output track of that many strings begins: it has no chord built yet.
    void startOutputTrack(int stringCount);
    // The chord of that identifier for the output track, or nullptr when no
    // item has it.
    const zoza::Json* find(const QString& id);

    // The work of this import so far: items indexed, chord objects built.
    std::uint64_t itemsRead() const { return itemsRead_; }
    std::uint64_t chordsBuilt() const { return chordsBuilt_; }

  private:
    using Items = std::map<QString, const GpifNode*>;
    void index(Items& items, const GpifNode& holder);

    const GpifNode* track_ = nullptr;
    Items trackItems_;
    Items staffItems_;
    std::map<QString, zoza::Json> chords_;
    int stringCount_ = 0;
    std::uint64_t itemsRead_ = 0;
    std::uint64_t chordsBuilt_ = 0;
};

// One import: the tree, its identifier index and the state of the conversion.
struct GpifDocument {
    GpifDocument() = default;
    GpifDocument(const GpifDocument&) = delete; // the index points into root
    GpifDocument& operator=(const GpifDocument&) = delete;
    // Frees the tree and its index piece by piece, passing the load's safe
    // point between the pieces: the tree of a long score takes a good part of
    // a second to free, and a program that ends meanwhile does not wait for
    // that (what is left goes with the process).
    ~GpifDocument();

    GpifNode root;
    std::map<QString, std::map<QString, const GpifNode*>> idIndex;
    std::set<QString> notices;
    GpifChords chords;
    std::uint64_t noteCount = 0;
    std::uint64_t beatCount = 0;
    bool isGp8 = false;
    std::int64_t velocitySum = 0;
    std::uint64_t velocityCount = 0;

    // Indexes every child with a non-empty "id" of every child of root.
    void buildIndex();
    // The indexed element of that kind ("Bars", "Beats", ...) and identifier.
    const GpifNode& lookup(const QString& kind, const QString& id) const;
    // The same, or nullptr when there is none.
    const GpifNode* find(const QString& kind, const QString& id) const;
};

} // namespace zoza::gp
