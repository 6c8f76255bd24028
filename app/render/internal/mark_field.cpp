#include "internal/mark_field.h"

#include <cmath>
#include <limits>

namespace zoza::paint {

namespace {

// A box wider than so many buckets is looked at for every question, as is
// one far out along x.
constexpr long wideBuckets = 32;
constexpr long farBucket = 1L << 20;

struct Range {
    double from; // the piece covers the box at offsets between from
    double to;   // ... and to, both left out
    double stop; // where it stops beyond the box
};

} // namespace

bool MarkField::isWide(long first, long last)
{
    return last - first > wideBuckets || first <= -farBucket || last >= farBucket;
}

MarkField::MarkField(double bucketWidth) : width(bucketWidth > 0 ? bucketWidth : 64), inverseWidth(1 / width)
{
}

long MarkField::bucketOf(double x) const
{
    // Rounded down by hand: the bucket of every box is asked for at each
    // indexing, and the library's floor is a call.
    const double q = x * inverseWidth;
    if (!(q > -double(farBucket)))
        return -farBucket;
    if (q >= double(farBucket))
        return farBucket;
    const long bucket = long(q);
    return double(bucket) > q ? bucket - 1 : bucket;
}

void MarkField::add(const QRectF& box, std::uint64_t owner)
{
    boxes.push_back({box, owner});
}

void MarkField::reserve(size_t count)
{
    boxes.reserve(count);
}

void MarkField::truncate(size_t count)
{
    if (count < boxes.size())
        boxes.resize(count);
    if (count < indexed) {
        indexed = 0;
        buckets = 0;
        wide.clear();
    }
}

void MarkField::index() const
{
    indexed = boxes.size();
    wide.clear();
    buckets = 0;
    if (boxes.empty())
        return;
    // The buckets the boxes span, found once, counted, then filled.
    // A wide box spans no bucket: its run is left empty.
    spans.resize(boxes.size());
    long low = std::numeric_limits<long>::max();
    long high = std::numeric_limits<long>::min();
    for (size_t at = 0; at < boxes.size(); ++at) {
        const long first = bucketOf(boxes[at].box.left());
        const long last = bucketOf(boxes[at].box.right());
        if (isWide(first, last)) {
            wide.push_back(std::uint32_t(at));
            spans[at] = {1, 0};
            continue;
        }
        spans[at] = {first, last};
        low = std::min(low, first);
        high = std::max(high, last);
    }
    base = high >= low ? low : 0;
    buckets = high >= low ? high - low + 1 : 0;
    starts.assign(size_t(buckets) + 1, 0);
    for (const auto& [first, last] : spans)
        for (long b = first; b <= last; ++b)
            ++starts[size_t(b - base) + 1];
    for (size_t k = 1; k < starts.size(); ++k)
        starts[k] += starts[k - 1];
    cells.resize(starts.back());
    filled.assign(starts.begin(), starts.end() - 1);
    for (size_t at = 0; at < spans.size(); ++at)
        for (long b = spans[at].first; b <= spans[at].second; ++b)
            cells[filled[size_t(b - base)]++] = std::uint32_t(at);
}

double MarkField::offset(const std::vector<QRectF>& pieces, bool up, const Clearance& clearance,
                         std::uint64_t self, std::uint64_t anchor) const
{
    // A piece can cover a box only when both are taller than the overlap
    // that counts.
    const double least = std::max(clearance.along, 0.0);
    std::vector<Range> ranges;
    for (const QRectF& piece : pieces) {
        if (piece.height() <= least)
            continue;
        near(piece.left(), piece.right(), [&](const QRectF& box, std::uint64_t owner) {
            if (owner != 0 && (owner == self || owner == anchor))
                return;
            if (box.height() <= least ||
                std::min(piece.right(), box.right()) - std::max(piece.left(), box.left()) <= clearance.across)
                return;
            Range range;
            if (up) {
                range = {piece.top() - box.bottom() + clearance.along,
                         piece.bottom() - box.top() - clearance.along,
                         piece.bottom() - box.top() + clearance.beyond};
            } else {
                range = {box.top() - piece.bottom() + clearance.along,
                         box.bottom() - piece.top() - clearance.along,
                         box.bottom() - piece.top() + clearance.beyond};
            }
            // Only the offsets outward count.
            if (range.to > 0 && range.from < range.to)
                ranges.push_back(range);
        });
    }
    // From the nearest: a piece that covers a box at the offset reached
    // moves beyond it; a range left behind is never met again, as the
    // offset only grows and the ranges come in the order they begin.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
    double offset = 0;
    for (const Range& range : ranges)
        if (range.from < offset && offset < range.to)
            offset = std::max(offset, range.stop);
        else if (range.from >= offset)
            break;
    return offset;
}

} // namespace zoza::paint
