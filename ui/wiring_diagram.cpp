/*
 * Draws a wiring result as a picture and saves it as SVG or PNG. lay_out derives every heading,
 * pin row and connection dot from the result alone, so diagram_size and paint_diagram, which each
 * call it, agree on the same geometry. paint_diagram draws, in order, the title, the port
 * headings, the pin boxes with marks for unlinked inputs and for pins that differ from the
 * expected plug, then the wires between output and input dots, then the legend. write_diagram
 * chooses the format from the path's extension and returns an error text, or an empty string when
 * the file was written.
 */
#include "wiring_diagram.hpp"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <map>
#include <vector>


namespace panneau::ui {

namespace {

// All sizes are in pixels; row is the height of a heading and of each pin row.
constexpr int row = 22;
constexpr int margin = 16;
constexpr int box_width = 190;
constexpr int gap = 300;  // between the two columns, where the wires run
constexpr int title_height = 30;
constexpr int legend_height = 70;

// Where each pin of the picture lies: outputs on the left, inputs on the right, each port's
// pins under a heading naming it and its connector, in the order of the pin numbers.
struct Layout {
    // Dots are keyed by the port's index in result.ports and the line: outputs at the right edge
    // of their box, inputs at the left edge, both at the row's vertical centre, so wires run only
    // through the gap.
    std::map<std::pair<int, WireLine>, QPointF> dots;
    std::vector<std::pair<QRectF, QString>> headings;
    std::vector<std::pair<QPointF, PlugPin>> rows;  // text origin of each pin's row
    int height = 0;
};

std::vector<WireLine> by_pin(std::span<const WireLine> lines) {
    std::vector<WireLine> sorted(lines.begin(), lines.end());
    // Rows follow the pin number on the connector, not the order the lines are listed in.
    std::sort(sorted.begin(), sorted.end(),
              [](WireLine a, WireLine b) { return facts(a).pin < facts(b).pin; });
    return sorted;
}

// The outputs column is laid out first, then the inputs column, each starting again at the top, so
// the height is that of the longer column. For one port with 3 outputs and 5 inputs: outputs end
// at 46 + 22 + 66 + 11 = 145, inputs at 46 + 22 + 110 + 11 = 189, so the height is 189 + 70 = 259.
Layout lay_out(const WiringResult& result) {
    Layout layout;
    int bottom = 0;
    for (const bool output : {true, false}) {
        const double x = output ? margin : margin + box_width + gap;
        int y = margin + title_height;
        for (std::size_t side = 0; side < result.ports.size(); ++side) {
            const QString connector = result.kind == ConnectorKind::serial
                                          ? QStringLiteral("DB-9")
                                          : QStringLiteral("DB-25");
            layout.headings.push_back(
                {QRectF(x, y, box_width, row),
                 QStringLiteral("%1 (%2) : %3")
                     .arg(QString::fromStdString(port_name(result.ports[side])), connector,
                          output ? QStringLiteral("sorties") : QStringLiteral("entrées"))});
            y += row;
            for (const WireLine l :
                 by_pin(output ? outputs_of(result.kind) : inputs_of(result.kind))) {
                const PlugPin pin{static_cast<std::uint8_t>(side), l};
                layout.rows.push_back({QPointF(x, y), pin});
                layout.dots[{static_cast<int>(side), l}] =
                    QPointF(output ? x + box_width : x, y + row / 2.0);
                y += row;
            }
            // Half a row separates one port's pins from the next port's heading.
            y += row / 2;
        }
        bottom = std::max(bottom, y);
    }
    layout.height = bottom + legend_height;
    return layout;
}

// The wire colours; inverted_colour is also used to frame the pins that differ from the expected
// plug.
const QColor same_colour(0, 128, 0);
const QColor inverted_colour(200, 0, 0);
const QColor several_colour(230, 120, 0);

QPen wire_pen(bool inverted, bool several) {
    // "Several" takes priority for the colour, but an inverted wire is still dashed, so an
    // inverted wire into a shared input is drawn in orange dashes.
    QPen pen(several ? several_colour : inverted ? inverted_colour : same_colour, 2);
    if (inverted) {
        pen.setStyle(Qt::DashLine);
    }
    return pen;
}

}  // namespace

QSize diagram_size(const WiringResult& result) {
    // For example, 2·16 + 2·190 + 300 + 150 = 862; the extra 150 leaves room for the state text
    // drawn to the right of the input boxes.
    return {2 * margin + 2 * box_width + gap + 150, lay_out(result).height};
}

void paint_diagram(QPainter& painter, const WiringResult& result,
                   const std::optional<WiringComparison>& comparison) {
    const Layout layout = lay_out(result);
    const QSize size = diagram_size(result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    QFont font = painter.font();
    font.setPointSize(9);
    painter.setFont(font);

    // The port names are joined by " et " for the title.
    QString ports;
    for (const CheckedPort& p : result.ports) {
        ports += (ports.isEmpty() ? QString() : QStringLiteral(" et ")) +
                 QString::fromStdString(port_name(p));
    }
    QFont bold = font;
    bold.setBold(true);
    bold.setPointSize(11);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(margin, margin, size.width() - 2 * margin, title_height),
                     Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Câblage de %1").arg(ports));
    bold.setPointSize(9);
    painter.setFont(bold);
    for (const auto& [rect, text] : layout.headings) {
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter.setFont(font);

    // The connectors' pins: number in a circle, then the line's name as the panel shows it.
    std::map<std::pair<int, WireLine>, InputState> states;
    // Each input's finding is indexed by side and line, so both the grey marks and the wire
    // colours can look it up.
    for (const InputFinding& f : result.inputs) {
        states[{f.input.side, f.input.line}] = f.state;
    }
    for (const auto& [origin, pin] : layout.rows) {
        const LineFacts& f = facts(pin.line);
        const QPointF dot = layout.dots.at({pin.side, pin.line});
        const QRectF box(origin.x(), origin.y() + 1, box_width, row - 2);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(QColor(235, 235, 245));
        painter.drawRect(box);
        // Output text is aligned left and input text right, keeping the text away from the dot on
        // the inner edge.
        painter.drawText(
            box.adjusted(6, 0, -6, 0),
            (f.output ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
            QStringLiteral("broche %1  %2")
                .arg(f.pin)
                .arg(QString::fromUtf8(f.label.data(), static_cast<qsizetype>(f.label.size()))));
        // A pin listed as differing gets a 3-pixel red frame just outside its box, after which the
        // pen goes back to black for the dot.
        if (comparison && std::find(comparison->differing.begin(), comparison->differing.end(),
                                    pin) != comparison->differing.end()) {
            // Not as the plug compared with wants it.
            painter.setPen(QPen(inverted_colour, 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box.adjusted(-2, -1, 2, 1));
            painter.setPen(QPen(Qt::black, 1));
        }
        painter.setBrush(Qt::black);
        painter.drawEllipse(dot, 4, 4);
        if (!f.output) {
            const InputState s = states[{pin.side, pin.line}];
            // Inputs neither linked nor following several outputs get a grey barred stub in the
            // gap and, beside the box, the part of their state text before the first colon.
            if (s != InputState::linked && s != InputState::several) {
                // An input that follows nothing: a grey mark and its state beside it.
                painter.setPen(QPen(Qt::gray, 2));
                painter.drawLine(dot + QPointF(-30, 0), dot + QPointF(-8, 0));
                painter.drawLine(dot + QPointF(-30, -5), dot + QPointF(-30, 5));
                painter.setPen(Qt::darkGray);
                painter.drawText(QRectF(box.right() + 6, box.top(), 150, box.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter,
                                 QString::fromStdString(state_text(s))
                                     .section(QLatin1Char(':'), 0, 0)
                                     .trimmed());
            }
        }
    }

    // The wires.
    painter.setBrush(Qt::NoBrush);
    for (const Link& l : result.links) {
        const bool several = states[{l.to.side, l.to.line}] == InputState::several;
        const QPointF a = layout.dots.at({l.from.side, l.from.line});
        const QPointF b = layout.dots.at({l.to.side, l.to.line});
        QPainterPath path(a);
        // Both control points sit half the gap into the gap, so every wire leaves and enters
        // horizontally whatever the rows' heights.
        path.cubicTo(a + QPointF(gap / 2.0, 0), b - QPointF(gap / 2.0, 0), b);
        painter.setPen(wire_pen(l.inverted, several));
        painter.drawPath(path);
        if (l.inverted) {
            // An inverter's bubble just before the input.
            painter.setPen(QPen(inverted_colour, 2));
            painter.setBrush(Qt::white);
            // The bubble is centred 14 pixels before the input dot, and filled white to hide the
            // wire beneath it.
            painter.drawEllipse(b - QPointF(14, 0), 5, 5);
            painter.setBrush(Qt::NoBrush);
        }
    }

    // The legend.
    const double y = layout.height - legend_height + 10;
    const std::array<std::pair<QPen, QString>, 3> legend{{
        {wire_pen(false, false), QStringLiteral("même niveau")},
        {wire_pen(true, false), QStringLiteral("inversé")},
        {wire_pen(false, true), QStringLiteral("l'entrée suit plusieurs sorties")},
    }};
    double x = margin;
    for (const auto& [pen, text] : legend) {
        painter.setPen(pen);
        painter.drawLine(QPointF(x, y + 8), QPointF(x + 40, y + 8));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x + 46, y, 220, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
        // Each entry moves x by the 46-pixel sample line with its gap, the width of its text and
        // 24 pixels of spacing.
        x += 46 + painter.fontMetrics().horizontalAdvance(text) + 24;
    }
    painter.setPen(Qt::darkGray);
    QString note = QStringLiteral("Entrée barrée en gris : elle ne suit aucune sortie.");
    if (comparison) {
        // The note says whether the result matches the compared plug only when a comparison was
        // made.
        note += comparison->match
                    ? QStringLiteral(" Conforme à la fiche %1.")
                          .arg(QString::fromStdString(comparison->plug))
                    : QStringLiteral(" Encadrée en rouge : elle diffère de la fiche %1.")
                          .arg(QString::fromStdString(comparison->plug));
    }
    painter.drawText(QRectF(margin, y + 24, size.width() - 2 * margin, 16),
                     Qt::AlignLeft | Qt::AlignVCenter, note);
}

QString write_diagram(const WiringResult& result, const QString& path,
                      const std::optional<WiringComparison>& comparison) {
    const QSize size = diagram_size(result);
    // Only ".svg" selects SVG; any other path is written as PNG.
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return file.errorString();
        }
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("Câblage"));
        QPainter painter(&svg);
        paint_diagram(painter, result, comparison);
        // The painter is ended before the file is closed so the generator has written everything;
        // the file's error is read after closing.
        painter.end();
        file.close();
        return file.error() == QFileDevice::NoError ? QString() : file.errorString();
    }
    // The image has no alpha channel and starts undefined, which is why paint_diagram first fills
    // the whole size with white.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    paint_diagram(painter, result, comparison);
    painter.end();
    // The format is forced to PNG rather than guessed from the path.
    QImageWriter writer(path, "png");
    return writer.write(image) ? QString() : writer.errorString();
}

}  // namespace panneau::ui
