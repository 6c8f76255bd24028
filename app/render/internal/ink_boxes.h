#pragma once

// A paint device that keeps, instead of pixels, the box each drawn item
// covers: a path or shape by its outline, a line by its length and pen, a
// text by the ink of its letters, a picture by its target. The layout draws
// a system into it to learn what already stands where before it places a
// mark that may move.

#include <QPaintDevice>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <vector>

namespace zoza::paint {

class InkBoxes : public QPaintDevice {
  public:
    InkBoxes();
    ~InkBoxes() override;
    InkBoxes(const InkBoxes&) = delete;
    InkBoxes& operator=(const InkBoxes&) = delete;

    QPaintEngine* paintEngine() const override;
    // A drawn box in device coordinates, with the mark it belongs to (0 for
    // none).
    struct Box {
        QRectF rect;
        std::uint64_t mark = 0;
    };
    // The boxes in drawing order.
    const std::vector<Box>& boxes() const;
    // The mark of the boxes drawn from now on; 0 for none.
    void setMark(std::uint64_t mark);

  protected:
    int metric(PaintDeviceMetric metric) const override;

  private:
    class Engine;
    std::unique_ptr<Engine> engine;
};

} // namespace zoza::paint
