#include "core/printer/RLine.h"

RLine RLine::textLine(const QString &text, const QString &align, bool bold, bool doubleSize)
{
    RLine line;
    line.text = text;
    line.align = align;
    line.bold = bold;
    line.doubleSize = doubleSize;
    return line;
}

RLine RLine::pair(const QString &left, const QString &right, bool bold, bool doubleSize)
{
    RLine line;
    line.left = left;
    line.right = right;
    line.bold = bold;
    line.doubleSize = doubleSize;
    return line;
}

RLine RLine::separatorLine()
{
    RLine line;
    line.separator = true;
    return line;
}

RLine RLine::cutLine()
{
    RLine line;
    line.cut = true;
    return line;
}
