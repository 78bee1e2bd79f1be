/*
 * An editor window of the real editor's design size, resizable from half to double that, whose
 * painting is a single flat fill.
 */
#include "bench/IdleFloorEditor.h"

#include "editor/KorvaxEditor.h"

IdleFloorEditor::IdleFloorEditor (juce::AudioProcessor& owner)
    : juce::AudioProcessorEditor (owner)
{
    // Holds because paint covers the whole area with a colour of full alpha.
    setOpaque (true);
    setResizable (true, true);
    setResizeLimits (KorvaxEditor::designWidth / 2, KorvaxEditor::designHeight / 2,
                     KorvaxEditor::designWidth * 2, KorvaxEditor::designHeight * 2);
    setSize (KorvaxEditor::designWidth, KorvaxEditor::designHeight);
}

void IdleFloorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF07051A));
}
