/*
 * Keeps the X range either following the newest data (a span ending at last, or all of first ..
 * last when the span is 0) or fixed at m_x0 .. m_x1. range gives the current range from the data's
 * ends; follow, zoom, pan and setRange change the mode or the numbers.
 */
#include "plot/plotviewport.h"

#include <algorithm>

namespace {

// The least width of a range, so an X that stands still still shows.
std::pair<double, double> widened(double a, double b)
{
    if (b - a > 1e-9)
        return {a, b};
    return {a - 0.5, a + 0.5};
}

} // namespace

std::pair<double, double> PlotViewport::range(double first, double last) const
{
    if (!m_following)
        return {m_x0, m_x1};
    if (m_span <= 0)
        return widened(first, last);
    return {last - m_span, last};
}

void PlotViewport::follow(double first, double last)
{
    const auto [a, b] = range(first, last);
    m_following = true;
    // A range that already shows all the data becomes span 0, which keeps showing it all as it
    // grows.
    m_span = (a <= first && b >= last) ? 0 : b - a;
}

void PlotViewport::zoom(double factor, double anchor, double first, double last)
{
    const auto [a, b] = range(first, last);
    if (m_following) {
        m_span = std::max((b - a) * factor, 1e-6);
        // Zooming out past all the data returns to showing it all.
        if (m_span >= last - first && factor > 1)
            m_span = 0;
        return;
    }
    // The anchor keeps its place: a = 0, b = 10, anchor 5 and factor 2 give -5 .. 15.
    m_x0 = anchor - (anchor - a) * factor;
    m_x1 = anchor + (b - anchor) * factor;
    if (m_x1 - m_x0 < 1e-6)
        m_x1 = m_x0 + 1e-6;
}

void PlotViewport::pan(double dx, double first, double last)
{
    const auto [a, b] = range(first, last);
    // Panning fixes the range, so following stops.
    m_following = false;
    m_x0 = a + dx;
    m_x1 = b + dx;
}

void PlotViewport::setRange(double x0, double x1)
{
    m_following = false;
    m_x0 = x0;
    m_x1 = x1 > x0 ? x1 : x0 + 1e-6;
}
