#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair: the program opens slavePath() as its serial device
// and the test plays the far end on the master side, in raw mode.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Writes all bytes to the far end's output.
    bool write(const QByteArray &data);
    // Reads what has arrived at the far end until count bytes are in or
    // timeoutMs has passed, serving Qt events meanwhile.
    QByteArray read(int count, int timeoutMs = 2000);
    // Reads whatever arrives within timeoutMs.
    QByteArray readAll(int timeoutMs = 100);
    // Closes the far end, as an unplugged device would.
    void closeMaster();

private:
    int m_master = -1;
    int m_slaveKeep = -1;   // keeps the slave side alive until the port opens it
    QString m_slavePath;
};
