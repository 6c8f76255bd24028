// The field of boxes the marks are placed against looks boxes up by where
// they stand along x. Over boxes anywhere (left of zero, on the edges of its
// buckets, far wider than a bucket, far out), added before and after the
// questions, it finds exactly the boxes a look through all of them finds,
// and a mark moves as far with it as with one bucket holding everything.

#include "internal/mark_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

using zoza::paint::Clearance;
using zoza::paint::MarkField;

namespace {

struct Owned {
    QRectF box;
    std::uint64_t owner = 0;
};

// Boxes of every sort the field keeps apart or buckets.
QRectF someBox(std::mt19937& random)
{
    std::uniform_int_distribution<int> sort(0, 9);
    std::uniform_real_distribution<double> unit(0, 1);
    const double y = -200 + 400 * unit(random);
    const double h = sort(random) == 0 ? 0 : 0.1 + 30 * unit(random);
    switch (sort(random)) {
    case 0: // on a bucket's edge, or a hair either side of it
        return QRectF(64 * std::uniform_int_distribution<int>(-20, 20)(random) +
                          std::uniform_int_distribution<int>(-1, 1)(random) * 1e-9,
                      y, 64 * unit(random), h);
    case 1: // wider than many buckets
        return QRectF(-3000 + 6000 * unit(random), y, 2100 + 4000 * unit(random), h);
    case 2: // far out along x, as the placement's far-apart staves may be
        return QRectF((unit(random) < 0.5 ? -1 : 1) * (1e8 + 1e9 * unit(random)), y, 40 * unit(random), h);
    case 3: // no width
        return QRectF(-1000 + 2000 * unit(random), y, 0, h);
    default:
        return QRectF(-1300 + 2600 * unit(random), y, 1 + 120 * unit(random), h);
    }
}

std::vector<std::pair<QRectF, std::uint64_t>> nearByField(const MarkField& field, double left, double right)
{
    std::vector<std::pair<QRectF, std::uint64_t>> found;
    field.near(left, right, [&](const QRectF& box, std::uint64_t owner) { found.emplace_back(box, owner); });
    return found;
}

// Whether a piece covers a box, but for rounding: a piece stopped just
// beyond a box stands exactly at the clearance asked.
bool covers(const QRectF& piece, const QRectF& box, const Clearance& clearance)
{
    const double least = std::max(clearance.along, 0.0);
    const double rounding = 1e-7;
    return piece.height() > least && box.height() > least &&
           std::min(piece.right(), box.right()) - std::max(piece.left(), box.left()) > clearance.across &&
           std::min(piece.bottom(), box.bottom()) - std::max(piece.top(), box.top()) >
               clearance.along + rounding;
}

} // namespace

TEST(MarkField, FindsTheBoxesALookThroughAllFindsAndMovesAMarkAsOneBucketWould)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(0, 1);
        MarkField field;
        MarkField oneBucket(1e15);
        std::vector<Owned> all;
        const auto add = [&](const QRectF& box, std::uint64_t owner) {
            field.add(box, owner);
            oneBucket.add(box, owner);
            all.push_back({box, owner});
        };
        // Boxes before the first question, then a few at a time between
        // questions, past the count that has the buckets made again.
        for (int round = 0; round < 12; ++round) {
            const int count = round == 0 ? 400 : std::uniform_int_distribution<int>(0, 90)(random);
            for (int k = 0; k < count; ++k)
                add(someBox(random), std::uniform_int_distribution<std::uint64_t>(0, 6)(random));
            for (int question = 0; question < 40; ++question) {
                QRectF span = someBox(random);
                if (question % 7 == 0)
                    span = QRectF(-1e12, 0, 2e12, 1);
                const double left = span.left(), right = span.right();
                std::multiset<std::pair<double, double>> want, got;
                for (const Owned& entry : all)
                    if (entry.box.right() >= left && entry.box.left() <= right)
                        want.emplace(entry.box.left(), entry.box.top());
                for (const auto& [box, owner] : nearByField(field, left, right))
                    got.emplace(box.left(), box.top());
                ASSERT_EQ(got, want) << "seed " << seed << ", round " << round << ", [" << left << ", "
                                     << right << "]";

                // A mark of one to three pieces, moved up or down.
                std::vector<QRectF> pieces;
                const int count = std::uniform_int_distribution<int>(1, 3)(random);
                const QRectF first = someBox(random);
                for (int k = 0; k < count; ++k)
                    pieces.push_back(first.translated(k * 15, k * 3));
                const bool up = unit(random) < 0.5;
                // As the marks ask, and as the titles ask a gap of their own.
                const Clearance clearance =
                    question % 3 == 0 ? Clearance{0, -3, 3} : Clearance{0.25, 0.25, 1};
                const std::uint64_t self = std::uniform_int_distribution<std::uint64_t>(0, 6)(random);
                const std::uint64_t anchor = std::uniform_int_distribution<std::uint64_t>(0, 6)(random);
                const double offset = field.offset(pieces, up, clearance, self, anchor);
                ASSERT_EQ(offset, oneBucket.offset(pieces, up, clearance, self, anchor))
                    << "seed " << seed << ", round " << round << ", question " << question;
                ASSERT_GE(offset, 0);
                // Where it stops it covers nothing of the field but its own.
                for (const QRectF& piece : pieces) {
                    const QRectF moved = piece.translated(0, up ? -offset : offset);
                    for (const Owned& entry : all) {
                        if (entry.owner != 0 && (entry.owner == self || entry.owner == anchor))
                            continue;
                        ASSERT_FALSE(covers(moved, entry.box, clearance))
                            << "seed " << seed << ", round " << round << ", question " << question << " up "
                            << up << " along " << clearance.along << " offset " << offset << " piece ("
                            << piece.left() << ", " << piece.top() << ", " << piece.width() << " x "
                            << piece.height() << ") box (" << entry.box.left() << ", " << entry.box.top()
                            << ", " << entry.box.width() << " x " << entry.box.height() << ")";
                    }
                }
            }
        }
        // Forgetting the boxes added last forgets them in the buckets too.
        const size_t kept = all.size() / 2;
        field.truncate(kept);
        all.resize(kept);
        std::multiset<std::pair<double, double>> want, got;
        for (const Owned& entry : all)
            want.emplace(entry.box.left(), entry.box.top());
        for (const auto& [box, owner] : nearByField(field, -1e12, 1e12))
            got.emplace(box.left(), box.top());
        EXPECT_EQ(got, want) << "seed " << seed;
    }
}
