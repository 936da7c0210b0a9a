/*
 * An empty subclass of QPlainTextEdit, passing only the parent widget.
 */
#include "display/paneedit.h"

PaneEdit::PaneEdit(QWidget *parent) : QPlainTextEdit(parent)
{
}
