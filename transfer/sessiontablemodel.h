#pragma once

#include "transfer/sessionentry.h"

#include <QAbstractTableModel>
#include <QList>
#include <deque>
#include <optional>

class SessionHistory;

// The Session window's table: the recent entries of the session history,
// filtered by kind and by slot, one row each. It reads the history in place
// and takes new entries in batches (sync()), so the receive path only adds to
// the history and never waits for the table.
class SessionTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TimeColumn, SinceColumn, DirectionColumn, SourceColumn, DataColumn, ReplyColumn, ColumnCount };

    // No filter: every kind, every slot.
    struct Filter
    {
        std::optional<SessionEntry::Kind> kind;
        int slot = 0;   // 1 to 10: only that slot's commands, their bytes and their replies
        bool operator==(const Filter &) const = default;
    };

    explicit SessionTableModel(const SessionHistory &history, QObject *parent = nullptr);

    // Takes in what the history gained, lost and learnt (reply times) since
    // the last call; a new session starts the table afresh.
    void sync();

    void setFilter(const Filter &filter);
    const Filter &filter() const { return m_filter; }

    // Bytes as text (printable ASCII, \xNN for the rest) or as HEX tokens.
    void setHexDisplay(bool hex);
    bool hexDisplay() const { return m_hex; }

    // The entry a row shows, or none when the history no longer keeps it.
    const SessionEntry *entryAt(int row) const;

    // The rows as text: one line each, the columns separated by tabs.
    QString rowsAsText(const QList<int> &rows) const;

    // A reply time to plot: an entry waiting for a reply whose reply came.
    struct ReplyPoint
    {
        qint64 n = 0;
        int slot = 0;          // 1 to 10 for a command, 0 for a typed Enter
        bool press = true;     // a PRESS command (or a typed Enter)
        double seconds = 0;    // when, in the session
        double firstMs = 0;
        double endMs = 0;
    };
    // The reply times learnt since the last call, oldest first; a new session
    // gives every one again (after a reset of the model).
    QList<ReplyPoint> takeNewReplies();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Bytes beyond this many show as "…" in the table.
    static constexpr qsizetype shownBytes = 256;

private:
    bool passes(const SessionEntry &e) const;
    int slotOf(const SessionEntry &e) const;
    int rowOf(qint64 n) const;
    QString cell(const SessionEntry &e, int row, int column) const;
    void rebuild();
    void noteReply(const SessionEntry &e);

    const SessionHistory &m_history;
    Filter m_filter;
    bool m_hex = false;
    quint64 m_session = 0;
    qint64 m_lastSeen = 0;        // the newest entry taken in
    std::deque<qint64> m_rows;    // the entry numbers shown, in order
    QList<qint64> m_awaiting;     // shown or not, entries whose reply is still to come
    QList<ReplyPoint> m_newReplies;
};
