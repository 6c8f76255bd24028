#include "internal/gpif_tree.h"
#include "load_stops.h"
#include "shown_text.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zoza::gp {

void GpifAttributes::insert(const QString& name, const QString& value)
{
    for (auto& item : items_) {
        if (item.first == name) {
            item.second = value;
            return;
        }
    }
    items_.emplace_back(name, value);
}

QString GpifAttributes::value(const QString& name) const
{
    for (const auto& item : items_)
        if (item.first == name)
            return item.second;
    return {};
}

bool GpifAttributes::contains(const QString& name) const
{
    for (const auto& item : items_)
        if (item.first == name)
            return true;
    return false;
}

const GpifNode& emptyGpifNode()
{
    static const GpifNode empty;
    return empty;
}

const GpifNode& GpifNode::child(const QString& childName) const
{
    for (const GpifNode& c : children)
        if (c.name == childName)
            return c;
    return emptyGpifNode();
}

const GpifNode& GpifNode::property(const QString& propertyName) const
{
    const GpifNode& properties = child(QStringLiteral("Properties"));
    for (const GpifNode& p : properties.children)
        if (p.attributes.value(QStringLiteral("name")) == propertyName)
            return p;
    return emptyGpifNode();
}

double GpifNode::floatProperty(const QString& prefix, const QString& propertyName, double fallback) const
{
    const QString text = property(prefix + propertyName).child(QStringLiteral("Float")).trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return fallback;
    return value;
}

namespace {

const char* const structuralLimits = "GPIF XML exceeds its structural limits";

// An attribute value taken from the reader into the tree.
QString keptValue(QStringView text)
{
    require(text.size() <= gpifMaxTextLength, ReadFailureKind::TooLarge, structuralLimits);
    return text.toString();
}

// The character data of one element, put together from the pieces the reader
// gives (comments, processing instructions, CDATA sections and child elements
// split it). The white space before its first and after its last other
// character is not kept: it may be any amount, and whoever reads the text
// trims it. White space between two pieces of text is kept once the second
// arrives; until then only its length is known when it is longer than any
// text may be.
class ElementText {
  public:
    void add(QStringView piece)
    {
        qsizetype first = 0;
        qsizetype last = piece.size();
        while (first < last && piece[first].isSpace())
            ++first;
        if (first == last) {
            if (!text_.isEmpty())
                keepGap(piece);
            return;
        }
        while (piece[last - 1].isSpace())
            --last;
        if (text_.isEmpty()) {
            require(last - first <= gpifMaxTextLength, ReadFailureKind::TooLarge, structuralLimits);
            text_ = piece.sliced(first, last - first).toString();
        } else {
            require(text_.size() + gapLength_ + last <= gpifMaxTextLength, ReadFailureKind::TooLarge,
                    structuralLimits);
            text_ += gap_;
            text_ += piece.first(last);
        }
        gap_.clear();
        gapLength_ = 0;
        keepGap(piece.sliced(last));
    }

    QString take() { return std::move(text_); }

  private:
    void keepGap(QStringView space)
    {
        gapLength_ += space.size();
        if (text_.size() + gapLength_ <= gpifMaxTextLength)
            gap_ += space;
    }

    QString text_;
    QString gap_;
    qsizetype gapLength_ = 0;
};

} // namespace

long long gpifReadingLeastBytes(const GpifMarkupShape& shape)
{
    constexpr long long perElement = sizeof(GpifNode);
    constexpr long long perAttribute = 2 * sizeof(QString);
    constexpr long long most = std::numeric_limits<long long>::max() / 8;
    const auto capped = [](std::uint64_t count, long long each) {
        return count > std::uint64_t(most / each) ? most : static_cast<long long>(count) * each;
    };
    return std::min(most, capped(shape.elements, perElement) + capped(shape.attributes, perAttribute) +
                              capped(shape.textBytes, 2) + capped(shape.longestToken, 2));
}

GpifNode readGpifElement(QXmlStreamReader& reader, int depth, std::uint64_t& elementsLeft)
{
    require(depth <= gpifMaxDepth, structuralLimits);
    loads::safePoint();
    const QXmlStreamAttributes attributes = reader.attributes();
    require(attributes.size() <= gpifMaxAttributes, ReadFailureKind::TooLarge, structuralLimits);
    // The markup was counted as it is read here: only markup that reads
    // otherwise than it was counted (bytes of one encoding that declare
    // another) holds more. The memory of what it holds was never asked for,
    // but the file is at fault, not its size.
    const std::uint64_t taken = 1 + std::uint64_t(attributes.size());
    require(taken <= elementsLeft, ReadFailureKind::Damaged,
            "The GPIF XML is damaged: it reads as more elements than were counted");
    elementsLeft -= taken;

    GpifNode node;
    node.name = reader.name().toString();
    for (const QXmlStreamAttribute& attribute : attributes)
        node.attributes.insert(attribute.name().toString(), keptValue(attribute.value()));

    ElementText text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            node.children.push_back(readGpifElement(reader, depth + 1, elementsLeft));
            break;
        case QXmlStreamReader::EndElement:
            node.text = text.take();
            return node;
        case QXmlStreamReader::Characters:
            text.add(reader.text());
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            fail("GPIF XML entities and document types are not supported");
            break;
        default:
            break;
        }
    }
    node.text = text.take();
    return node; // the caller reports the reader's error
}

int toIntOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}

QStringList splitWhitespace(const QString& text)
{
    // By hand rather than with a regular expression: the expression's matcher
    // reports running out of memory as no match, which would read a list of
    // identifiers as one broken identifier.
    QStringList parts;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        while (i < size && isListSpace(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < size && !isListSpace(text[i]))
            ++i;
        if (i > start)
            parts.push_back(text.sliced(start, i - start));
    }
    return parts;
}

QStringView listItem(QStringView text, qsizetype index)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (qsizetype part = 0;; ++part) {
        while (i < size && isListSpace(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < size && !isListSpace(text[i]))
            ++i;
        if (i == start)
            return {};
        if (part == index)
            return text.sliced(start, i - start);
    }
}

std::string toUtf8String(const QString& text)
{
    // A text of plain ASCII (most names and texts of a score) is written
    // straight into the string: a track's name of a megabyte is not first
    // made a byte array of its own and then copied again.
    const QChar* const begin = text.constData();
    const QChar* const end = begin + text.size();
    if (std::all_of(begin, end, [](QChar c) { return c.unicode() < 0x80; })) {
        std::string ascii(std::size_t(text.size()), '\0');
        std::transform(begin, end, ascii.begin(), [](QChar c) { return char(c.unicode()); });
        return ascii;
    }
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

namespace {

// Elements and index entries freed between two safe points.
constexpr int freedBetweenSafePoints = 4096;

void releaseChildren(GpifNode& node, int& freed)
{
    while (!node.children.empty()) {
        releaseChildren(node.children.back(), freed);
        node.children.pop_back();
        if (++freed == freedBetweenSafePoints) {
            freed = 0;
            loads::freeingPoint();
        }
    }
}

} // namespace

GpifDocument::~GpifDocument()
{
    for (auto& [kind, ids] : idIndex) {
        while (!ids.empty()) {
            auto last = ids.begin();
            for (int n = 0; n < freedBetweenSafePoints && last != ids.end(); ++n)
                ++last;
            ids.erase(ids.begin(), last);
            loads::freeingPoint();
        }
    }
    int freed = 0;
    releaseChildren(root, freed);
}

void GpifDocument::buildIndex()
{
    idIndex.clear();
    for (const GpifNode& container : root.children) {
        for (const GpifNode& element : container.children) {
            loads::safePoint();
            const QString id = element.attributes.value(QStringLiteral("id"));
            if (id.isEmpty())
                continue;
            auto& kind = idIndex[container.name];
            require(kind.emplace(id, &element).second, "Duplicate GPIF identifier");
        }
    }
}

const GpifNode& GpifDocument::lookup(const QString& kind, const QString& id) const
{
    const auto kindIt = idIndex.find(kind);
    if (kindIt == idIndex.end())
        fail("Missing GPIF " + kind.toStdString());
    const auto it = kindIt->second.find(id);
    if (it == kindIt->second.end())
        fail("Broken GPIF " + kind.toStdString() + " reference: " + shownText(id).toStdString());
    return *it->second;
}

const GpifNode* GpifDocument::find(const QString& kind, const QString& id) const
{
    const auto kindIt = idIndex.find(kind);
    if (kindIt == idIndex.end())
        return nullptr;
    const auto it = kindIt->second.find(id);
    return it == kindIt->second.end() ? nullptr : it->second;
}

} // namespace zoza::gp
