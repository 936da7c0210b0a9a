#pragma once

#include <utility>

// The part of X the plot shows. At first, and after follow(), it follows the
// newest data: all of it, or the last span of it once a zoom chose one. A
// pan (or a zoom away from the newest data) gives it a range of its own,
// which stays put as data comes.
class PlotViewport
{
public:
    // The range to show for data whose X runs from first to last.
    std::pair<double, double> range(double first, double last) const;

    bool following() const { return m_following; }
    // Follows the newest data again, with the span now shown (all of the
    // data when it shows all of it).
    void follow(double first, double last);
    // Zooms by factor (below 1 in, above 1 out) around X anchor; while it
    // follows, around the newest data.
    void zoom(double factor, double anchor, double first, double last);
    // Moves the range by dx; it stops following.
    void pan(double dx, double first, double last);
    void setRange(double x0, double x1);

private:
    bool m_following = true;
    double m_span = 0;   // following: 0 for all of the data
    double m_x0 = 0;
    double m_x1 = 1;
};
