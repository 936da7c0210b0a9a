#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

// Cuts received bytes into lines: a line ends at LF, CR or CR LF, also
// when the CR and the LF come in two reads. Empty lines are passed over. A
// line longer than maxLine is not passed on; it is counted.
class LineSplitter
{
public:
    static constexpr qsizetype maxLine = 4096;

    // Calls line(text) for every line the bytes end, in order.
    void feed(QByteArrayView bytes, const std::function<void(QByteArrayView line)> &line);
    // The bytes of an unfinished line and the count are dropped.
    void reset();

    qint64 tooLong() const { return m_tooLong; }

private:
    QByteArray m_partial;
    bool m_afterCr = false;
    bool m_overflow = false;
    qint64 m_tooLong = 0;
};
