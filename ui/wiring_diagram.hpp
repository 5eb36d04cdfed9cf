#pragma once

#include <QSize>
#include <QString>

#include <optional>

#include "wiring_report.hpp"

class QPainter;

namespace panneau::ui {

// The picture of a wiring check: the connector of each port with its numbered pins, outputs on
// the left and inputs on the right, a line from each output pin to each input it reaches (green
// and plain at the same level, red and dashed when inverted, orange when the input follows
// several outputs), and each input that follows nothing marked with its state. Compared with a
// plug, the inputs that differ from it are framed in red.

// The size the picture needs.
QSize diagram_size(const WiringResult& result);
// Draws it at the painter's origin.
void paint_diagram(QPainter& painter, const WiringResult& result,
                   const std::optional<WiringComparison>& comparison = std::nullopt);
// Writes it to `path`: SVG when the name ends in ".svg", PNG when it ends in ".png". Returns an
// empty string, or why the file could not be written (French).
QString write_diagram(const WiringResult& result, const QString& path,
                      const std::optional<WiringComparison>& comparison = std::nullopt);

}  // namespace panneau::ui
