#pragma once

// What already stands where, for the placement of the marks that may move:
// boxes looked up by their place along x, in buckets of a fixed width (a box
// far wider than a bucket is kept apart and looked at for every question),
// so that placing a mark reads the boxes near it and not all of a system's.
// The buckets are made at the first question, in one pass over the boxes
// added until then; the few boxes added after it (the marks as they are
// placed) are looked at one by one, until there are enough of them to make
// the buckets again.
//
// A mark is placed once: its pieces start where their rules put them and
// move together outward (up or down) past whatever they cover, each time to
// just beyond the box in the way. The boxes a mark could cover at each
// offset are gathered once, as the ranges of offsets at which it would; one
// sweep through those ranges from the nearest finds where it stops, so the
// placement ends after as many steps as there are boxes near the mark.

#include <QRectF>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace zoza::paint {

// When a piece covers a box: they share more than `across` along x and
// more than `along` along y (a negative `along` asks for a gap of that
// size between them); and how far beyond a box a piece that covered it
// stops.
struct Clearance {
    double across = 0.25;
    double along = 0.25;
    double beyond = 1;
};

class MarkField {
  public:
    explicit MarkField(double bucketWidth = 64);

    // Adds a box; `owner` is the mark it belongs to (0 for none), whose own
    // boxes do not stand in its way.
    void add(const QRectF& box, std::uint64_t owner = 0);
    // Room for so many boxes in all.
    void reserve(size_t count);
    // The number of boxes added; and forgetting those added after the
    // first `count`.
    size_t size() const { return boxes.size(); }
    void truncate(size_t count);

    // How far the pieces of one mark move together, up when `up` and down
    // otherwise, until none covers a box of the field (0: they stay); the
    // boxes of `self` and of `anchor` (the sign the mark belongs to) are not
    // in its way.
    double offset(const std::vector<QRectF>& pieces, bool up, const Clearance& clearance,
                  std::uint64_t self = 0, std::uint64_t anchor = 0) const;

    // Calls `visit` with every box that reaches into [left, right] along x,
    // each once.
    template <class Visit> void near(double left, double right, Visit&& visit) const
    {
        if (boxes.size() - indexed > 256 || (indexed == 0 && !boxes.empty()))
            index();
        if (seen.size() < indexed)
            seen.resize(indexed, 0);
        if (++stamp == 0) {
            std::fill(seen.begin(), seen.end(), 0);
            stamp = 1;
        }
        const auto look = [&](std::uint32_t at) {
            if (seen[at] == stamp)
                return;
            seen[at] = stamp;
            const Entry& entry = boxes[at];
            if (entry.box.right() >= left && entry.box.left() <= right)
                visit(entry.box, entry.owner);
        };
        for (const std::uint32_t at : wide)
            look(at);
        if (buckets > 0) {
            const long first = std::max(bucketOf(left), base);
            const long last = std::min(bucketOf(right), base + buckets - 1);
            for (long bucket = first; bucket <= last; ++bucket)
                for (std::uint32_t k = starts[size_t(bucket - base)]; k < starts[size_t(bucket - base) + 1];
                     ++k)
                    look(cells[k]);
        }
        for (size_t at = indexed; at < boxes.size(); ++at) {
            const Entry& entry = boxes[at];
            if (entry.box.right() >= left && entry.box.left() <= right)
                visit(entry.box, entry.owner);
        }
    }

  private:
    struct Entry {
        QRectF box;
        std::uint64_t owner = 0;
    };
    long bucketOf(double x) const;
    static bool isWide(long first, long last);
    // Puts every box added so far in the buckets.
    void index() const;

    double width;
    double inverseWidth;
    std::vector<Entry> boxes;
    // The buckets of the boxes [0, indexed): bucket `base + k` holds the
    // boxes cells[starts[k]] .. cells[starts[k + 1]] - 1; the wide ones
    // apart.
    mutable size_t indexed = 0;
    mutable long base = 0;
    mutable long buckets = 0;
    mutable std::vector<std::uint32_t> starts;
    mutable std::vector<std::uint32_t> cells;
    mutable std::vector<std::uint32_t> wide;
    // What indexing works with: the buckets each box spans, and where the
    // next box of each bucket goes.
    mutable std::vector<std::pair<long, long>> spans;
    mutable std::vector<std::uint32_t> filled;
    mutable std::vector<std::uint32_t> seen;
    mutable std::uint32_t stamp = 0;
};

} // namespace zoza::paint
