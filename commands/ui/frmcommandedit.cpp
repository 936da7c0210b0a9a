/*
 * Builds and drives a modal editor for the selected PRESS and RELEASE commands of a CommandTable.
 * Each kind has its own set of boxes, filled from its selected slot by showCommand with the limits
 * of pressLimits or releaseLimits. The arrows move the table's selection and reload that kind's
 * boxes. Temp writes the boxes into the working slot only. Save checks the edited slot, writes it
 * into both the working and saved sets and then the command file. Restore calls copySavedToWorking
 * and shows the saved slots. Name changes are signalled through namesChanged, and leaving an
 * identifier box checks that the two identifiers of its kind differ.
 */
#include "commands/ui/frmcommandedit.h"

#include "base/ui/fonts.h"
#include "base/prompts.h"
#include "commands/ui/updownarrows.h"
#include "commands/commandtable.h"
#include "commands/ui/commandtextbox.h"
#include "commands/latin1text.h"
#include "commands/ui/wrappingbutton.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <limits>

namespace {

// As a box's limit, noLimit always wins showLimited's qMax, so the box is in effect unbounded.
constexpr int noLimit = std::numeric_limits<int>::max();

// Typing limits of the boxes; the RELEASE name and RELEASE time-delay
// identifier have none.
struct Limits
{
    int name;
    int text;
    int hexId;
    int delayId;
};
// The fields in order are name, text, hex identifier and delay identifier; each PRESS identifier
// is one character.
constexpr Limits pressLimits{15, 254, 1, 1};
constexpr Limits releaseLimits{noLimit, 254, 1, noLimit};

// The fixed-pitch face of the identifier and index boxes.
QFont monoFont(qreal points)
{
    QFont f = fixedPitchFont();
    f.setPointSizeF(points);
    return f;
}

QFont uiFont(qreal points, bool bold = false)
{
    return interfaceFont(points, bold);
}

// Sets the object name and geometry and returns the same pointer with its own type, so a new
// widget is created and placed in one expression.
template <typename W>
W *place(W *w, const char *name, const QRect &geometry)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry, const QFont &font,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = place(new QLabel(text, parent), name, geometry);
    l->setFont(font);
    l->setAlignment(align);
    return l;
}

QLineEdit *lineBox(QWidget *parent, const char *name, const QRect &geometry, const QFont &font,
                   Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *e = place(new QLineEdit(parent), name, geometry);
    e->setFont(font);
    e->setAlignment(align);
    return e;
}

// Shows a value in a box whose typing limit is `limit`. A longer value (the
// command file has no limits) is shown whole, and can be shortened but not
// lengthened.
void showLimited(QLineEdit *box, const QByteArray &value, int limit)
{
    // A 20-character name in a PRESS name box with limit 15 gets a maximum of 20 and shows whole;
    // a 10-character name leaves the maximum at 15.
    box->setMaxLength(qMax<qsizetype>(limit, value.size()));
    box->setText(latin1ToBox(value));
}

QByteArray boxValue(const QLineEdit *box)
{
    return boxToLatin1(box->text());
}

} // namespace

frmCommandEdit::frmCommandEdit(CommandTable &table, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_table(table), m_prompts(prompts)
{
    setObjectName(QStringLiteral("frmCommandEdit"));
    setWindowTitle(QStringLiteral("Edit Send Commands"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(418, 376);
    buildControls();

    // The identifier boxes are watched for focus loss by eventFilter, which calls checkDuplicate.
    for (CommandKind k : {CommandKind::Press, CommandKind::Release}) {
        Boxes &b = boxes(k);
        connect(b.arrows, &UpDownArrows::up, this, [this, k] { step(k, true); });
        connect(b.arrows, &UpDownArrows::down, this, [this, k] { step(k, false); });
        connect(b.temp, &QPushButton::clicked, this, [this, k] { temp(k); });
        connect(b.save, &QPushButton::clicked, this, [this, k] { save(k); });
        b.hexId->installEventFilter(this);
        b.delayId->installEventFilter(this);
    }

    // load runs last because it fills the boxes that buildControls created.
    load();
}

void frmCommandEdit::buildControls()
{
    const QFont title = uiFont(13.5);
    const QFont indexFont = monoFont(12);
    // References into the per-kind Boxes; the pointers set here are the ones every later method
    // uses.
    Boxes &p = boxes(CommandKind::Press);
    Boxes &r = boxes(CommandKind::Release);

    label(this, "Label1", QStringLiteral("PRESS COMMAND"), QRect(99, 0, 181, 21), title);
    p.index = lineBox(this, "txtPressCmdIndex", QRect(35, 28, 29, 29), indexFont, Qt::AlignRight | Qt::AlignVCenter);
    p.arrows = place(new UpDownArrows(this), "PressIndexUpDn", QRect(63, 28, 16, 29));
    p.name = lineBox(this, "PressCmdName", QRect(103, 30, 156, 31), title);
    p.save = place(new QPushButton(QStringLiteral("Save"), this), "PressSave", QRect(292, 10, 41, 51));
    p.temp = place(new QPushButton(QStringLiteral("Temp"), this), "TempSavePress", QRect(354, 10, 41, 51));
    p.text = place(new CommandTextBox(this), "PressCmd", QRect(10, 70, 391, 51));

    label(this, "ReleaseCmdlabel", QStringLiteral("RELEASE COMMAND"), QRect(89, 130, 201, 21), title);
    r.index = lineBox(this, "txtReleaseCmdIndex", QRect(35, 161, 29, 29), indexFont, Qt::AlignRight | Qt::AlignVCenter);
    r.arrows = place(new UpDownArrows(this), "ReleaseIndexUpDn", QRect(63, 161, 16, 29));
    r.name = lineBox(this, "ReleaseCmdName", QRect(103, 160, 163, 31), title);
    r.save = place(new QPushButton(QStringLiteral("Save"), this), "ReleaseSave", QRect(292, 140, 41, 51));
    r.temp = place(new QPushButton(QStringLiteral("Temp"), this), "TempSaveRelease", QRect(354, 140, 41, 51));
    r.text = place(new CommandTextBox(this), "ReleaseCmd", QRect(10, 200, 391, 51));

    auto *frame = place(new QGroupBox(QStringLiteral("IDENTIFIERS"), this), "IDENTIFIERS", QRect(27, 256, 255, 118));
    frame->setFont(uiFont(8.25, true));
    const QFont small = monoFont(8.25);
    label(frame, "lblPressIdentifier", QStringLiteral("PRESS"), QRect(14, 21, 50, 15), small, Qt::AlignCenter);
    label(frame, "lblReleaseIdent", QStringLiteral("RELEASE"), QRect(182, 21, 64, 15), small, Qt::AlignCenter);
    const QFont idFont = monoFont(12);
    p.hexId = lineBox(frame, "txtPressHexIdentifier", QRect(21, 42, 36, 29), idFont, Qt::AlignCenter);
    QLabel *hexLabel = label(frame, "lblHexSymbol", QStringLiteral("IDENTIFIER FOR       HEX VALUE"),
                             QRect(84, 42, 92, 29), QApplication::font());
    r.hexId = lineBox(frame, "txtReleaseHexIdentifier", QRect(196, 42, 36, 29), idFont, Qt::AlignCenter);
    p.delayId = lineBox(frame, "txtPressTimeDelayIdentifier", QRect(21, 77, 36, 29), idFont, Qt::AlignCenter);
    QLabel *delayLabel = label(frame, "lblTimeDelay", QStringLiteral("IDENTIFIER FOR        TIME DELAY"),
                               QRect(84, 77, 92, 29), QApplication::font());
    r.delayId = lineBox(frame, "txtReleaseTimeDelayIdentifier", QRect(196, 77, 36, 29), idFont, Qt::AlignCenter);
    for (QLabel *l : {hexLabel, delayLabel}) {
        l->setWordWrap(true);
        // The frame's bold title font is not meant for the row labels: they
        // take the window's plain face, bold set off explicitly so that it is
        // not taken over from the frame.
        l->setFont(uiFont(QApplication::font().pointSizeF()));
        // The fit is measured after the plain face is set, so it is measured with the face the
        // label keeps.
        shrinkFontToFit(l, l->contentsRect(), int(l->alignment()) | Qt::TextWordWrap, l->text(), 6);
    }
    auto *restore = place(new WrappingButton(QStringLiteral("Restore Saved Commands"), this), "RestoreSaved",
                          QRect(319, 296, 65, 57));
    restore->shrinkTextToFit(6);
    connect(restore, &QPushButton::clicked, this, &frmCommandEdit::restoreSaved);

    // The index boxes only show the selection.
    p.index->setReadOnly(true);
    r.index->setReadOnly(true);

    // Tab order follows this list, each widget after the one before it: PRESS Save first, the four
    // identifier boxes last.
    QWidget *const order[] = {
        p.save,  p.name,  p.text,  r.name, r.text, r.save, p.temp, r.temp,
        restore, p.index, p.arrows->upButton(), p.arrows->downButton(), r.index, r.arrows->upButton(),
        r.arrows->downButton(), p.hexId, p.delayId, r.hexId, r.delayId,
    };
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // No button answers the Enter key: Enter in a box must not save.
    for (QPushButton *button : {p.save, p.temp, r.save, r.temp, static_cast<QPushButton *>(restore)})
        button->setAutoDefault(false);
}

void frmCommandEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // PRESS Save, first in the tab order, takes the focus each time the dialog is shown.
    boxes(CommandKind::Press).save->setFocus(Qt::OtherFocusReason);
}

void frmCommandEdit::load()
{
    for (CommandKind k : {CommandKind::Press, CommandKind::Release}) {
        showIndex(k);
        // Each kind shows the slot its own index selects; the two may be different slots.
        showCommand(k, m_table.selected(k));
    }
}

void frmCommandEdit::showIndex(CommandKind k)
{
    boxes(k).index->setText(QString::number(m_table.index(k)));
}

void frmCommandEdit::showCommand(CommandKind k, const CommandSlot &slot)
{
    const Limits &limits = k == CommandKind::Press ? pressLimits : releaseLimits;
    Boxes &b = boxes(k);
    showLimited(b.name, slot.name(k), limits.name);
    // The limit is set before the text, because setMaxLength takes effect with the next
    // setCommandText.
    b.text->setMaxLength(limits.text);
    b.text->setCommandText(slot.text(k));
    showLimited(b.hexId, slot.hexId(k), limits.hexId);
    showLimited(b.delayId, slot.delayId(k), limits.delayId);
}

void frmCommandEdit::step(CommandKind k, bool up)
{
    // The table moves first. Then namesChanged lets the window show the new selection's name, and
    // then the boxes reload from it. Box edits of this kind that were not kept are dropped.
    up ? m_table.stepIndexUp(k) : m_table.stepIndexDown(k);
    emit namesChanged();
    showIndex(k);
    showCommand(k, m_table.selected(k));
}

void frmCommandEdit::temp(CommandKind k)
{
    const Boxes &b = boxes(k);
    CommandSlot &working = m_table.selected(k);
    // Only the working slot changes; the saved set and the command file keep their values, so
    // Restore brings them back.
    working.text(k) = b.text->commandText();
    working.name(k) = boxValue(b.name);
    // Emitted after the name is written, so listeners read the new name; the identifiers follow.
    emit namesChanged();
    working.hexId(k) = boxValue(b.hexId);
    working.delayId(k) = boxValue(b.delayId);
}

void frmCommandEdit::save(CommandKind k)
{
    const Boxes &b = boxes(k);
    const int slot = m_table.index(k);
    // The edit starts from the saved slot, so the other kind's fields in it keep their saved
    // values rather than the working ones.
    CommandSlot edited = m_table.saved(slot);
    edited.text(k) = b.text->commandText();
    edited.name(k) = boxValue(b.name);
    edited.hexId(k) = boxValue(b.hexId);
    edited.delayId(k) = boxValue(b.delayId);
    // A command the file cannot hold is refused before anything changes.
    if (Result r = CommandTable::checkStorable(edited, k, slot); !r) {
        // The boxes keep their text after the warning, so the user can correct it and save again.
        m_prompts.message(r.error(), Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
        return;
    }

    CommandSlot &working = m_table.working(slot);
    CommandSlot &saved = m_table.saved(slot);
    working.text(k) = saved.text(k) = edited.text(k);
    working.name(k) = saved.name(k) = edited.name(k);
    emit namesChanged();
    working.hexId(k) = saved.hexId(k) = edited.hexId(k);
    working.delayId(k) = saved.delayId(k) = edited.delayId(k);

    // The saved set keeps the change even when the file cannot be written,
    // so that the next Save that can write writes it.
    if (Result r = m_table.saveCommandFile(); !r)
        m_prompts.message(r.error(), Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
}

void frmCommandEdit::restoreSaved()
{
    // After the copy, both kinds' boxes reload from the saved slots at their current indices,
    // which drops anything typed but not kept.
    m_table.copySavedToWorking();
    emit namesChanged();
    for (CommandKind k : {CommandKind::Press, CommandKind::Release})
        showCommand(k, m_table.saved(m_table.index(k)));
}

bool frmCommandEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // Only the user leaving the box counts, not another window coming
        // to the front (the message box of the check itself, for one).
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A focus loss from tabbing, clicking or a move made in code is checked; a window switch
        // or a popup is not.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            for (CommandKind k : {CommandKind::Press, CommandKind::Release}) {
                // Only the kind whose identifier box is losing the focus is checked.
                if (watched == boxes(k).hexId || watched == boxes(k).delayId)
                    checkDuplicate(k, static_cast<QLineEdit *>(watched));
            }
        }
    }
    // The event always goes on to the base filter, so the box still loses the focus as usual.
    return QDialog::eventFilter(watched, event);
}

void frmCommandEdit::checkDuplicate(CommandKind k, QLineEdit *leaving)
{
    // The focus move below makes another box lose the focus; that is not
    // the user leaving it.
    if (m_checking)
        return;
    const Boxes &b = boxes(k);
    // The texts are compared as the boxes show them; two empty boxes are equal, so clearing both
    // also brings up the message.
    if (b.hexId->text() != b.delayId->text())
        return;
    m_checking = true;
    m_prompts.message(QStringLiteral("You cannot use the same identifier character for both HEX identifier and "
                                     "Time Delay identifier.  Please correct."),
                      Prompts::Icon::None, Prompts::Buttons::Ok, QStringLiteral("Duplicate Identifiers"));
    (leaving == b.hexId ? b.delayId : b.hexId)->setFocus(Qt::OtherFocusReason);
    m_checking = false;
}
