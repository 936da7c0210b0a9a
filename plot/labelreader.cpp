#include "plot/labelreader.h"

#include "plot/plotnumber.h"
#include "plot/plottext.h"

#include <limits>

namespace {

qsizetype delimiterIn(QByteArrayView token)
{
    for (qsizetype i = 0; i < token.size(); ++i) {
        if (token[i] == ':' || token[i] == '=')
            return i;
    }
    return -1;
}

} // namespace

void LabelReader::pair(QByteArrayView label, QByteArrayView value, PlotValues &out) const
{
    if (label.isEmpty())
        return;
    const PlotNumber n = parsePlotNumber(value, m_decimalComma);
    if (!n.isNumber())
        return;
    out.push_back({QString::fromUtf8(label.first(std::min(label.size(), maxLabel))),
                   n.kind == PlotNumber::Kind::Value ? n.value : std::numeric_limits<double>::quiet_NaN()});
}

PlotReader::Outcome LabelReader::read(QByteArrayView line, PlotValues &out)
{
    out.clear();
    // A label alone ("temp"), or a label with its delimiter ("temp:", "="),
    // waits for what follows.
    QByteArrayView lone;        // a token without a delimiter, the label of a lone "=" after it
    QByteArrayView waiting;     // a label whose value is the next token
    bool haveWaiting = false;
    forEachField(line, m_decimalComma, [&](QByteArrayView token) {
        if (token.isEmpty()) {
            lone = {};
            haveWaiting = false;
            return;
        }
        const qsizetype d = delimiterIn(token);
        if (haveWaiting) {
            haveWaiting = false;
            // A token with a delimiter of its own is no value but a pair.
            if (d < 0) {
                pair(waiting, token, out);
                lone = {};
                return;
            }
        }
        if (d < 0) {
            lone = token;
            return;
        }
        const QByteArrayView label = d > 0 ? token.first(d) : lone;
        const QByteArrayView rest = token.sliced(d + 1);
        lone = {};
        if (rest.isEmpty()) {
            waiting = label;
            haveWaiting = !label.isEmpty();
            return;
        }
        pair(label, rest, out);
    });
    return hasNumber(out) ? Outcome::Values : Outcome::NoNumbers;
}
