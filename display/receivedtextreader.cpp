/*
 * Turns received bytes into styled pane text. Bytes held back under earlier options are carried
 * and read first. Each read then goes through the ANSI reader and, with UTF-8, the decoder, unless
 * HEX passes the bytes on as they are.
 */
#include "display/receivedtextreader.h"

#include <utility>

void ReceivedTextReader::setOptions(const Options &options)
{
    // Unchanged options leave held bytes where they are.
    if (options == m_options)
        return;
    // In stream order: the carried bytes not yet read, the start of a
    // character after the text already shown, then the sequence under way.
    m_carried.append(m_utf8.finish().text);
    m_carried.append(m_ansi.takePending());
    m_options = options;
}

StyledText ReceivedTextReader::read(QByteArrayView bytes)
{
    QByteArray joined;
    if (!m_carried.isEmpty()) {
        // Carried bytes go before the new ones, so the stream keeps its order.
        joined = std::exchange(m_carried, QByteArray());
        joined.append(bytes);
        bytes = joined;
    }
    StyledText shown;
    if (m_options.hex) {
        shown.append(bytes, TextStyle());
        return shown;
    }
    if (m_options.ansiColours)
        m_ansi.read(bytes, shown);
    else
        shown.append(bytes, TextStyle());
    return m_options.utf8 ? m_utf8.feed(shown) : shown;
}

StyledText ReceivedTextReader::finish()
{
    // Carried bytes are read first, through the same path as any read.
    StyledText shown = read(QByteArrayView());
    if (m_options.hex)
        return shown;
    StyledText rest;
    // Whatever text the held sequence holds comes out, then goes through the decoder, whose
    // finish() gives any unfinished character.
    m_ansi.finish(rest);
    if (m_options.utf8) {
        rest = m_utf8.feed(rest);
        rest.append(m_utf8.finish());
    }
    shown.append(rest);
    return shown;
}

qsizetype ReceivedTextReader::held() const
{
    return m_carried.size() + m_utf8.held().size() + m_ansi.pending();
}

void ReceivedTextReader::reset()
{
    m_ansi.reset();
    m_utf8.reset();
    m_carried.clear();
}
