// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "contents/contents_tree.h"
#include "samplecourse/figures.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <vector>

namespace samplecourse {

struct Table {
    QString caption;
    QStringList header;
    std::vector<QStringList> rows;
};

// What the course says about one laboratory work; its three documents
// (guidance, procedure, control questions) are laid out from this.
struct LabWork {
    int number; // the work's document keys are number * 10 + 1, 2, 3
    QStringView aim;
    QStringView equipment;
    std::vector<QStringView> theory;
    std::vector<QStringView> formulas;
    QStringView theoryFigure; // caption of the work's own drawing
    Table reference;
    QStringView setupFigure; // caption of the circuit
    std::vector<QStringView> steps;
    QStringView processing;
    Table measurements;
    std::vector<int> plotColumns; // abscissa first
    QStringView plotCaption;
    std::vector<QStringView> questions;
};

// A table from its caption, header and rows of cells.
Table MakeTable(QStringView caption, std::initializer_list<QStringView> header,
                std::initializer_list<std::initializer_list<QStringView>> rows);

const std::vector<LabWork> &LabWorks();
const LabWork *FindLabWork(int number);

// A piece of a laid-out document.
struct Block {
    enum class Kind {
        Heading,
        Paragraph,
        Formula,
        Numbered,
        Bullets,
        Display, // centred lines in a larger face, for the title page
        Spacer,
        Figure,
        Table,
        PageBreak,
    };
    Kind kind = Kind::Paragraph;
    QString text;      // heading, paragraph, formula, display line, figure caption
    QStringList items; // list entries
    qreal size = 0;    // display: point size; spacer, figure: height in mm; numbered: first number

    // Figure content: one of a course figure, a work's drawing, a graph or bars
    // of a table.
    enum class Drawing { Course, WorkTheory, WorkSetup, Graph, Bars };
    Drawing drawing = Drawing::Course;
    samplecourse::Figure figure = samplecourse::Figure::TwoElectrodes;
    int work = 0;
    std::vector<int> columns;
    bool fitLine = false;      // graph: a least-squares line instead of joined points
    samplecourse::Table table; // table block, or the data of a graph or bars
};

// The blocks of a document that is not a laboratory work's, or nothing for a
// key the course has no text for. The tree supplies lists of works and counts.
std::optional<std::vector<Block>> CourseDocument(int key,
                                                 const std::vector<contents::ContentsEntry> &tree);

} // namespace samplecourse
