/*
 * Collects rows and notes as text and formats them only in toString(), because a column's width is
 * known only once all its cells are.
 */
#include "bench/TextTable.h"

#include <cstdio>

TextTable::TextTable (juce::String titleText, juce::StringArray columnNames)
    : title (std::move (titleText)),
      header (std::move (columnNames))
{
}

void TextTable::addRow (const juce::StringArray& cells)
{
    rows.add (cells);
}

void TextTable::addNote (const juce::String& line)
{
    notes.add (line);
}

juce::String TextTable::number (double value, int decimals)
{
    // juce::String (double, 0) would print every digit; a fixed format is wanted.
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

juce::String TextTable::toString() const
{
    juce::Array<int> widths;

    for (int c = 0; c < header.size(); ++c)
    {
        // The header sets the number of columns and their least width. A row with fewer cells
        // yields empty strings for the rest, and cells beyond the header are not shown.
        auto w = header[c].length();

        for (const auto& row : rows)
            w = juce::jmax (w, row[c].length());

        widths.add (w);
    }

    // The first column is a name (left-aligned); the others are figures (right-aligned).
    auto line = [&] (const juce::StringArray& cells)
    {
        juce::String text;

        for (int c = 0; c < header.size(); ++c)
        {
            text << (c == 0 ? cells[c].paddedRight (' ', widths[c]) : cells[c].paddedLeft (' ', widths[c]));
            text << (c + 1 < header.size() ? "  " : "");
        }

        return text.trimEnd() + "\n";
    };

    auto totalWidth = 0;

    for (auto w : widths)
        totalWidth += w + 2;

    // The rule spans the columns and the gaps between them: widths 5 and 3 add up to 10, less the
    // 2 after the last column, so 8 dashes. Notes follow unaligned.
    juce::String text;
    text << "\n"
         << title << "\n"
         << line (header) << juce::String::repeatedString ("-", juce::jmax (0, totalWidth - 2)) << "\n";

    for (const auto& row : rows)
        text << line (row);

    for (const auto& note : notes)
        text << note << "\n";

    return text;
}
