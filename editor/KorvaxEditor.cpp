#include "editor/KorvaxEditor.h"

#include "engine/KorvaxProcessor.h"

KorvaxEditor::KorvaxEditor (KorvaxProcessor& owner) : juce::GenericAudioProcessorEditor (owner) {}
