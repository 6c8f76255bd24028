#pragma once

// A paint device that keeps, instead of pixels, the box each drawn item
// covers: a path or shape by its outline, a line by its length and pen, a
// text by the ink of its letters, a picture by its target. The layout draws
// a system into it to learn what already stands where before it places a
// mark that may move.

#include <QPaintDevice>
#include <QRectF>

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
    // The boxes in device coordinates, in drawing order.
    const std::vector<QRectF>& boxes() const;

  protected:
    int metric(PaintDeviceMetric metric) const override;

  private:
    class Engine;
    std::unique_ptr<Engine> engine;
};

} // namespace zoza::paint
