/*
 * Shows the session history as table rows: m_rows holds the entry numbers shown, in ascending
 * order, and every cell looks its entry up in the history when asked, so a row whose entry the
 * history has dropped shows nothing. sync() is meant to be called again and again. Each call
 * restarts on a new session, drops rows whose entries are gone, turns awaited replies that have
 * arrived into ReplyPoints, and appends the entries newer than m_lastSeen. setFilter() rebuilds
 * the rows from entries already taken in, and takeNewReplies() hands the gathered points to the
 * caller.
 */
#include "transfer/sessiontablemodel.h"

#include "base/timetext.h"
#include "transfer/sessionentrytext.h"
#include "transfer/sessionhistory.h"

#include <algorithm>

namespace {

constexpr qint64 usPerS = 1000000;

} // namespace

SessionTableModel::SessionTableModel(const SessionHistory &history, QObject *parent)
    : QAbstractTableModel(parent), m_history(history)
{
}

int SessionTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SessionTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SessionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    switch (section) {
    case TimeColumn: return QStringLiteral("Time");
    case SinceColumn: return QStringLiteral("Since previous, ms");
    case DirectionColumn: return QStringLiteral("Direction");
    case SourceColumn: return QStringLiteral("Source");
    case DataColumn: return QStringLiteral("Data");
    case ReplyColumn: return QStringLiteral("Reply: first / end");
    }
    return QVariant();
}

const SessionEntry *SessionTableModel::entryAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return m_history.find(m_rows[std::size_t(row)]);
}

int SessionTableModel::rowOf(qint64 n) const
{
    // A binary search, which needs m_rows to be ascending; rows {3, 5, 9} give rowOf(5) = 1 and
    // rowOf(6) = -1.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), n);
    return it != m_rows.end() && *it == n ? int(it - m_rows.begin()) : -1;
}

// Bytes and command steps take the slot of their PRESS or RELEASE command, and any other source
// gives 0.
int SessionTableModel::slotOf(const SessionEntry &e) const
{
    switch (e.kind) {
    case SessionEntry::Kind::Tx:
    case SessionEntry::Kind::Command:
        return e.cause.source == SendSource::Press || e.cause.source == SendSource::Release ? e.cause.slot : 0;
    case SessionEntry::Kind::Rx:
        // Received bytes take the slot of the entry they answer, so a slot filter keeps a
        // command's reply bytes.
        if (e.replyTo > 0) {
            if (const SessionEntry *anchor = m_history.find(e.replyTo))
                return slotOf(*anchor);
        }
        return 0;
    default:
        return 0;
    }
}

bool SessionTableModel::passes(const SessionEntry &e) const
{
    // Reply entries never get a row of their own.
    if (e.kind == SessionEntry::Kind::Reply)
        return false;
    if (m_filter.kind && e.kind != *m_filter.kind)
        return false;
    // Slot 0 means no slot filter; otherwise events, port changes and transfers (slot 0) are left
    // out.
    return m_filter.slot == 0 || slotOf(e) == m_filter.slot;
}

void SessionTableModel::noteReply(const SessionEntry &e)
{
    // An entry with a negative first reply time gives no point to plot.
    if (e.replyFirstUs < 0)
        return;
    ReplyPoint p;
    p.n = e.n;
    // Any kind other than Command counts as a typed Enter here: slot 0 and press true.
    p.slot = e.kind == SessionEntry::Kind::Command ? e.cause.slot : 0;
    p.press = e.kind != SessionEntry::Kind::Command || e.cause.source == SendSource::Press;
    // For example, us = 2,500,000 gives 2.5 s, and replyFirstUs = 12,345 gives 12.345 ms.
    p.seconds = double(e.us) / usPerS;
    p.firstMs = double(e.replyFirstUs) / 1000;
    p.endMs = double(e.replyEndUs) / 1000;
    m_newReplies.append(p);
}

QList<SessionTableModel::ReplyPoint> SessionTableModel::takeNewReplies()
{
    return std::exchange(m_newReplies, {});
}

void SessionTableModel::rebuild()
{
    // Only entries up to m_lastSeen are taken, so entries that sync() has not yet taken in are not
    // added twice; the break relies on the history being in ascending order of n.
    beginResetModel();
    m_rows.clear();
    for (qsizetype i = 0; i < m_history.size(); ++i) {
        const SessionEntry &e = m_history.at(i);
        if (e.n > m_lastSeen)
            break;
        if (passes(e))
            m_rows.push_back(e.n);
    }
    endResetModel();
}

void SessionTableModel::sync()
{
    if (m_history.session() != m_session) {
        // A new session sets m_lastSeen to 0, so the code below takes in every entry still kept
        // and their reply points come again.
        m_session = m_history.session();
        m_lastSeen = 0;
        m_awaiting.clear();
        m_newReplies.clear();
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }

    // Entries the history no longer keeps leave the top of the table.
    const qint64 oldest = m_history.isEmpty() ? m_lastSeen + 1 : m_history.at(0).n;
    const auto keptFrom = std::lower_bound(m_rows.begin(), m_rows.end(), oldest);
    if (keptFrom != m_rows.begin()) {
        // The rows removed are 0 up to the first kept row minus one.
        beginRemoveRows(QModelIndex(), 0, int(keptFrom - m_rows.begin()) - 1);
        m_rows.erase(m_rows.begin(), keptFrom);
        endRemoveRows();
    }

    // Replies learnt since.
    for (qsizetype i = 0; i < m_awaiting.size();) {
        const SessionEntry *e = m_history.find(m_awaiting[i]);
        if (e && !e->replyKnown) {
            ++i;
            continue;
        }
        if (e) {
            noteReply(*e);
            // The row is repainted only when the filter shows it.
            if (const int row = rowOf(e->n); row >= 0)
                emit dataChanged(index(row, ReplyColumn), index(row, ReplyColumn));
        }
        m_awaiting.removeAt(i);
    }

    // New entries, in one insertion.
    qsizetype from = 0, to = m_history.size();
    // Finds the first index whose n is above m_lastSeen; for entries 101 to 120 and m_lastSeen =
    // 115, from ends at index 15.
    while (from < to) {
        const qsizetype mid = (from + to) / 2;
        if (m_history.at(mid).n <= m_lastSeen)
            from = mid + 1;
        else
            to = mid;
    }
    std::deque<qint64> added;
    for (qsizetype i = from; i < m_history.size(); ++i) {
        const SessionEntry &e = m_history.at(i);
        if (passes(e))
            added.push_back(e.n);
        // An entry that awaits a reply is tracked whether or not the filter shows it, so the plot
        // does not depend on the filter.
        if (e.awaitsReply) {
            if (e.replyKnown)
                noteReply(e);
            else
                m_awaiting.append(e.n);
        }
        m_lastSeen = e.n;
    }
    if (!added.empty()) {
        const int first = int(m_rows.size());
        // New rows always go at the end, since their numbers are higher than any number already in
        // m_rows.
        beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
        m_rows.insert(m_rows.end(), added.begin(), added.end());
        endInsertRows();
    }
}

void SessionTableModel::setFilter(const Filter &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuild();
}

void SessionTableModel::setHexDisplay(bool hex)
{
    if (hex == m_hex)
        return;
    m_hex = hex;
    // Only the Data column depends on the hex setting.
    if (!m_rows.empty())
        emit dataChanged(index(0, DataColumn), index(int(m_rows.size()) - 1, DataColumn));
}

QString SessionTableModel::cell(const SessionEntry &e, int row, int column) const
{
    switch (column) {
    case TimeColumn:
        return SessionEntryText::timeOfDay(e);
    case SinceColumn:
        // Measured from the row above, which under a filter may not be the entry just before in
        // the session; for example, 1,200,000 µs after 1,000,000 µs gives 200,000 µs. The first
        // row is left blank.
        if (const SessionEntry *previous = entryAt(row - 1))
            return QString::fromLatin1(millisecondsText(e.us - previous->us));
        return QString();
    case DirectionColumn:
        switch (e.kind) {
        case SessionEntry::Kind::Tx: return QStringLiteral("TX");
        case SessionEntry::Kind::Rx: return QStringLiteral("RX");
        case SessionEntry::Kind::Event: return e.error ? QStringLiteral("Error") : QStringLiteral("Event");
        case SessionEntry::Kind::Port: return QStringLiteral("Port");
        case SessionEntry::Kind::Command: return QStringLiteral("Command");
        case SessionEntry::Kind::Reply: return QStringLiteral("Reply");
        case SessionEntry::Kind::Transfer: return QStringLiteral("Transfer");
        }
        return QString();
    case SourceColumn:
        switch (e.kind) {
        case SessionEntry::Kind::Tx: return SessionEntryText::source(e.cause);
        case SessionEntry::Kind::Command: return SessionEntryText::commandName(e.cause);
        case SessionEntry::Kind::Rx:
            // An answer to anything other than a command is named as a reply to Enter.
            if (const SessionEntry *anchor = e.replyTo > 0 ? m_history.find(e.replyTo) : nullptr) {
                return QStringLiteral("reply to %1").arg(anchor->kind == SessionEntry::Kind::Command
                                                             ? SessionEntryText::commandName(anchor->cause)
                                                             : QStringLiteral("Enter"));
            }
            return QString();
        case SessionEntry::Kind::Event: return QString::number(e.code);
        case SessionEntry::Kind::Port: return e.change;
        case SessionEntry::Kind::Transfer: return SessionEntryText::source(e.cause);
        default: return QString();
        }
    case DataColumn:
        if (e.kind == SessionEntry::Kind::Tx || e.kind == SessionEntry::Kind::Rx)
            return SessionEntryText::bytes(e.bytes, m_hex, shownBytes);
        return SessionEntryText::detail(e);
    case ReplyColumn:
        return SessionEntryText::reply(e);
    }
    return QString();
}

QVariant SessionTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const SessionEntry *e = entryAt(index.row());
    if (!e)
        return QVariant();
    if (role == Qt::DisplayRole)
        return cell(*e, index.row(), index.column());
    if (role == Qt::TextAlignmentRole && (index.column() == SinceColumn || index.column() == ReplyColumn))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QString SessionTableModel::rowsAsText(const QList<int> &rows) const
{
    QString out;
    // Rows whose entries the history no longer keeps are skipped.
    for (const int row : rows) {
        const SessionEntry *e = entryAt(row);
        if (!e)
            continue;
        QStringList cells;
        for (int c = 0; c < ColumnCount; ++c)
            cells << cell(*e, row, c);
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}
