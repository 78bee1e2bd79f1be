#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Five cells choosing a tempo-sync division ("1/2" ... "/32"). A click selects a cell; a
    click on the selected cell clears the selection (-1, not synced).
*/
class TempoSyncBar final : public juce::Component
{
public:
    TempoSyncBar();
    ~TempoSyncBar() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr int numDivisions = 5;

    /** Called with the new selectedDivision after a click changed it. */
    std::function<void (int)> onDivisionChange;

    /** Index 0..4 of the lit cell, or -1 for none. Changes only by clicks. */
    int selectedDivision = -1;

private:
    float getCellWidth() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoSyncBar)
};
