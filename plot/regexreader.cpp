/*
 * Checks a user's regular expression and turns each line it matches into named values. check()
 * reports why a pattern cannot be used. The constructor optimizes the pattern and fixes one series
 * name per capture group, or "Match" when there are none. read() matches the line once and passes
 * each captured text to the shared number parser.
 */
#include "plot/regexreader.h"

#include "plot/plotnumber.h"

#include <limits>

QString RegexReader::check(const QString &pattern)
{
    if (pattern.isEmpty())
        return QStringLiteral("The regular expression is empty.");
    const QRegularExpression re(pattern);
    if (!re.isValid())
        return QStringLiteral("The regular expression is not valid: %1 at offset %2.")
            .arg(re.errorString())
            .arg(re.patternErrorOffset());
    return {};
}

RegexReader::RegexReader(const QString &pattern, bool decimalComma) : m_re(pattern), m_decimalComma(decimalComma)
{
    m_re.optimize();
    const QStringList named = m_re.namedCaptureGroups();
    const int groups = m_re.captureCount();
    if (groups <= 0)
        m_names << QStringLiteral("Match");
    for (int g = 1; g <= groups; ++g) {
        // namedCaptureGroups() puts the name of group g at index g, and index 0 is the whole
        // match; the size check keeps an unnamed or short list from being indexed past its end.
        const QString name = g < named.size() ? named[g] : QString();
        m_names << (name.isEmpty() ? QStringLiteral("Group %1").arg(g) : name);
    }
}

PlotReader::Outcome RegexReader::read(QByteArrayView line, PlotValues &out)
{
    out.clear();
    if (!m_re.isValid())
        return Outcome::NoNumbers;
    const QRegularExpressionMatch m = m_re.match(QString::fromUtf8(line));
    if (!m.hasMatch())
        return Outcome::NoNumbers;
    // For example, "T=(\S+)" has one group, so first is 1 and group 1 takes m_names[0]. A pattern
    // without groups reads group 0, the whole match, under m_names[0], "Match".
    const int first = m_re.captureCount() > 0 ? 1 : 0;
    for (int g = first; g <= m_re.captureCount(); ++g) {
        if (!m.hasCaptured(g))
            continue;
        // The capture is trimmed so spaces around a number do not stop the byte-based parser.
        const QByteArray text = m.capturedView(g).trimmed().toUtf8();
        const PlotNumber n = parsePlotNumber(text, m_decimalComma);
        if (n.isNumber())
            out.push_back({m_names[g - first],
                           n.kind == PlotNumber::Kind::Value ? n.value : std::numeric_limits<double>::quiet_NaN()});
    }
    // A line whose captures are all NaN counts as having no numbers.
    return hasNumber(out) ? Outcome::Values : Outcome::NoNumbers;
}
