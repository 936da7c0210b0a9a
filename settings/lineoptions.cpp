/*
 * Each action reads the port's present value, changes it through a SerialPort setter and reports
 * any failure through Prompts. The check-item handlers return the state read back from the port,
 * not the one asked for, so a refused change leaves the menu mark matching the port. The number
 * entries share one table of prompt, title, getter and setter.
 */
#include "settings/lineoptions.h"

#include "base/result.h"
#include "serial/serialport.h"
#include "base/failurereport.h"
#include "settings/numbertext.h"

LineOptions::LineOptions(SerialPort &port, Prompts &prompts) : m_port(port), m_prompts(prompts) {}

void LineOptions::numberEntry(Number which)
{
    SerialPort &port = m_port;
    struct Entry {
        const char *prompt;
        const char *title;
        int (SerialPort::*get)() const;
        Result (SerialPort::*set)(int);
    };
    // The table is indexed by the Number enum's value, so its rows must stay in InputLen,
    // RThreshold, SThreshold order.
    static const Entry entries[] = {
        {"Enter New InputLen:", "InputLen", &SerialPort::inputLen, &SerialPort::setInputLen},
        {"Enter New RThreshold:", "RThreshold", &SerialPort::rThreshold, &SerialPort::setRThreshold},
        {"Enter New SThreshold Value", "SThreshold", &SerialPort::sThreshold, &SerialPort::setSThreshold},
    };
    const Entry &e = entries[int(which)];

    const QString answer = m_prompts.input(QLatin1String(e.prompt), QLatin1String(e.title),
                                                NumberText::entryText((port.*e.get)()));
    if (answer.isEmpty())
        return;

    FailureRecord failures;
    qint64 value = 0;
    // The setter runs only when the conversion succeeded: "12.5abc" gives 12.5, which rounds to 12
    // and is assigned, while 40000 fails the -32768..32767 check and is reported.
    if (failures.note(NumberText::toInteger(NumberText::leadingNumber(answer), -32768, 32767, &value)))
        failures.note((port.*e.set)(int(value)));
    if (failures.failed())
        reportFailure(m_prompts, failures.lastError());
}

void LineOptions::parityReplace()
{
    SerialPort &port = m_port;
    const QString answer = m_prompts.input(QStringLiteral("Enter Replace Character"),
                                                QStringLiteral("ParityReplace"), port.parityReplace());
    FailureRecord failures;
    // Unlike the number entries, an empty answer is not skipped: it reaches the setter as an empty
    // text.
    failures.note(port.setParityReplace(answer.left(1)));
    if (failures.failed())
        reportFailure(m_prompts, failures.lastError());
}

bool LineOptions::toggleDtr()
{
    SerialPort &port = m_port;
    if (const Result r = port.setDtrEnable(!port.dtrEnable()); !r)
        reportFailure(m_prompts, r.error());
    // DTR is read back after the attempt, so a refused change returns the old state.
    return port.dtrEnable();
}

bool LineOptions::setBreakFrame(bool checked)
{
    SerialPort &port = m_port;
    // The mark also hides the break and framing messages, so it must never
    // claim a break the port is not sending.
    if (const Result r = port.setBreak(checked); !r)
        reportFailure(m_prompts, r.error());
    return port.breakState();
}

bool LineOptions::setNullDiscard(bool checked)
{
    SerialPort &port = m_port;
    if (const Result r = port.setNullDiscard(checked); !r)
        reportFailure(m_prompts, r.error());
    return port.nullDiscard();
}

void LineOptions::query(Line line)
{
    const SerialPort &port = m_port;
    QString reason;
    std::optional<bool> state;
    QString name;
    switch (line) {
    case Line::CD:
        name = QStringLiteral("CDHolding");
        state = port.cdHolding(&reason);
        break;
    case Line::CTS:
        name = QStringLiteral("CTSHolding");
        state = port.ctsHolding(&reason);
        break;
    case Line::DSR:
        name = QStringLiteral("DSRHolding");
        state = port.dsrHolding(&reason);
        break;
    }
    // A state the port cannot give comes back empty; an empty reason is replaced so the message
    // always says why.
    if (!state) {
        if (reason.isEmpty())
            reason = QStringLiteral("the device cannot report it");
        reportFailure(m_prompts, QStringLiteral("%1 is not known: %2").arg(name, reason));
        return;
    }
    m_prompts.message(name + (*state ? QStringLiteral(" = True") : QStringLiteral(" = False")),
                           Prompts::Icon::None, Prompts::Buttons::Ok, applicationTitle());
}
