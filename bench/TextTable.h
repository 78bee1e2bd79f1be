#pragma once

#include <juce_core/juce_core.h>

/** A plain-text table with a title, aligned columns and a rule under the header. */
class TextTable
{
public:
    TextTable (juce::String titleText, juce::StringArray columnNames);

    void addRow (const juce::StringArray& cells);
    void addNote (const juce::String& line);

    /** The table, ready for a terminal or a log. */
    juce::String toString() const;

    /** A number with a fixed count of decimals. */
    static juce::String number (double value, int decimals);

private:
    juce::String title;
    juce::StringArray header;
    juce::Array<juce::StringArray> rows;
    juce::StringArray notes;
};
