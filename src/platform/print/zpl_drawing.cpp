// Drawing: a field painted unrotated into a layer of its own, turned to its orientation and
// inked onto the label (black, white or reversed), and the painting of bars, matrix modules and
// text. What a field holds is decided by the interpreter (zpl_renderer.cpp) and the bar codes
// (zpl_barcodes.cpp).

#include "platform/print/zpl_parts.h"

namespace platform::print::zpl_internal {

// Paints the part of `item` that falls on the canvas, and inks the canvas with it: black, white,
// or (reversed) the inverse of what is there.
void composite(QImage& canvas, const Item& item) {
    const QRect placed = item.info.box;
    const QRect visible = placed & canvas.rect();
    if (visible.isEmpty() || item.size.isEmpty()) return;
    const QPoint a = item.unturnPixel(visible.left() - placed.left(), visible.top() - placed.top());
    const QPoint b = item.unturnPixel(visible.right() - placed.left(), visible.bottom() - placed.top());
    // (not QRect::normalized(): it moves swapped corners by one)
    const QRect layerRect = QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                                  QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))) &
                            QRect(QPoint(0, 0), item.size);
    if (layerRect.isEmpty()) return;
    QImage layer(layerRect.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.translate(-layerRect.topLeft());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        item.paint(painter);
    }
    const bool reversed = item.info.reversed;
    const uchar ink = item.whiteInk ? 255 : 0;
    for (int y = 0; y < layer.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            if (qAlpha(line[x]) < 128) continue;
            const QPoint p = item.turnPixel(layerRect.left() + x, layerRect.top() + y);
            const int cx = placed.left() + p.x();
            const int cy = placed.top() + p.y();
            if (!canvas.rect().contains(cx, cy)) continue;
            uchar* pixel = canvas.scanLine(cy) + cx;
            *pixel = reversed ? uchar(255 - *pixel) : ink;
        }
    }
}

// Fills the runs of dark modules of one row of a linear symbol.
void paintBars(QPainter& painter, const Matrix& matrix, int module, double top, double height) {
    int c = 0;
    while (c < matrix.columns) {
        if (!matrix.at(0, c)) {
            ++c;
            continue;
        }
        int end = c;
        while (end < matrix.columns && matrix.at(0, end)) ++end;
        painter.drawRect(QRectF(c * module, top, (end - c) * module, height));
        c = end;
    }
}

void paintMatrix(QPainter& painter, const Matrix& matrix, int module) {
    for (int r = 0; r < matrix.rows; ++r)
        for (int c = 0; c < matrix.columns; ++c)
            if (matrix.at(r, c)) painter.drawRect(QRect(c * module, r * module, module, module));
}

void paintText(QPainter& painter, const TextStyle& style, QPointF baselineStart, const QString& text) {
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(style.font);
    painter.translate(baselineStart);
    painter.scale(style.scaleX, style.scaleY);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

}  // namespace platform::print::zpl_internal
