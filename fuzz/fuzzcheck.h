#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Stops the run when a property does not hold; the fuzzer keeps the input
// that broke it, and a replay of that input stops the same way.
#define FUZZ_CHECK(cond)                                                                          \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

// The application object files, settings and events need, made once; and a
// folder of its own for every file a target writes, set as the
// configuration folder so no run touches the user's settings. (The fuzzer
// reads its inputs by path as it goes: corpus folders are best given as
// absolute paths.)
inline QString fuzzSetUp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QTemporaryDir *folder = [] {
        auto *dir = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->path()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return dir;
    }();
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
    return folder->path();
}

// Reads the input from the front: small numbers for choices, then the rest.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size) : m_data(reinterpret_cast<const char *>(data), qsizetype(size)) {}
    // A byte, or 0 when none is left.
    uint8_t take() { return m_pos < m_data.size() ? uint8_t(m_data.at(m_pos++)) : 0; }
    QByteArray take(qsizetype count)
    {
        const QByteArray out = m_data.mid(m_pos, count);
        m_pos += out.size();
        return out;
    }
    QByteArray rest()
    {
        const QByteArray out = m_data.mid(m_pos);
        m_pos = m_data.size();
        return out;
    }
    bool atEnd() const { return m_pos >= m_data.size(); }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};
