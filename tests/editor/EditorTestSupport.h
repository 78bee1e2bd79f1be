#pragma once

#include <gtest/gtest.h>

#include "common/ComponentTesting.h"

#include "common/ProcessorRig.h"
#include "editor/EditorWindowSize.h"
#include "editor/KorvaxEditor.h"

#include <cstdlib>
#include <memory>

/** The editor's private parts, for tests only. */
class KorvaxEditorTestAccess
{
public:
    explicit KorvaxEditorTestAccess (KorvaxEditor& e) : editor (e) {}

    void tick() { editor.tick(); }

    /** What JUCE's timer and the display's refresh call. */
    void timerFires() { editor.timerCallback(); }
    void displayRefreshed (double nowMs) { editor.displayRefreshed (nowMs); }
    int timerIntervalMs() const { return editor.getTimerInterval(); }

    /** A mouse event over the editor or any control in it, as the editor hears it. */
    void mouseMovesOnto (juce::Component& c, int x, int y) { editor.mouseMoveWatcher->mouseMove (testing_support::mouseAt (c, x, y)); }
    void mouseLeaves (juce::Component& c) { editor.mouseMoveWatcher->mouseExit (testing_support::mouseAt (c, 0, 0)); }
    void mousePresses (juce::Component& c, int x, int y) { editor.mouseMoveWatcher->mouseDown (testing_support::mouseAt (c, x, y)); }

    HoverTip& hoverTip() { return editor.hoverTip; }
    void stopTimer() { editor.stopTimer(); }
    void randomize() { editor.randomize(); }
    void clickMode (int index) { editor.handleModeClick (index); }
    void chooseDivision (int index) { editor.handleDivisionChange (index); }
    bool isFileDragOver() const { return editor.isFileDragOver; }

    juce::Label& label (int index) { return *editor.valueLabels[(size_t) index]; }
    GlitchModeButton& modeButton (int index) { return *editor.modeButtons[(size_t) index]; }
    GlitchModeButton& freezeButton() { return *editor.toggleButtons[0]; }
    GlitchModeButton& reverseButton() { return *editor.toggleButtons[1]; }
    GlitchModeButton& filterButton() { return *editor.filterButton; }
    GlitchActionButton& randomizeButton() { return *editor.randomizeButton; }
    GlitchXYPad& pad() { return *editor.xyPad; }
    TempoSyncBar& syncBar() { return *editor.tempoSyncBar; }
    AboutOverlay& about() { return *editor.aboutOverlay; }
    PresetBar& presetBar() { return *editor.presetBar; }
    PatternStrip& patternStrip() { return *editor.patternStrip; }
    juce::Component& designLayer() { return *editor.designLayer; }
    GlitchModeButton& seqButton() { return *editor.seqButton; }
    GlitchModeButton& holdButton() { return *editor.holdButton; }
    GlitchModeButton& autoButton() { return *editor.autoButton; }
    StripValueBox& stepsBox() { return *editor.stepsBox; }
    StripValueBox& stepLengthBox() { return *editor.stepLengthBox; }
    StripValueBox& quantiseBox() { return *editor.quantiseBox; }
    StripValueBox& tempoBox() { return *editor.tempoBox; }
    SpectrumAnalyzer& spectrum() { return *editor.spectrum; }
    GlitchOscilloscope& scope() { return *editor.scope; }

    /** Every knob with the slot it writes. */
    const std::vector<std::pair<RotaryKnob*, int>>& knobSlots() const { return editor.knobSlots; }

    /** The knob with this caption; fails the test when there is none. */
    RotaryKnob& knob (const juce::String& caption)
    {
        for (auto* child : testing_support::descendantsOf (editor))
            if (auto* k = dynamic_cast<RotaryKnob*> (child); k != nullptr && k->label == caption)
                return *k;

        ADD_FAILURE() << "no knob captioned " << caption;
        return *editor.knobs.front();
    }

private:
    KorvaxEditor& editor;
};

namespace editortest
{
/** A processor with its editor, opened and closed as hosts do. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test opens the editor as a first-time user does, whatever an earlier test resized.
        vexatone::editorWindowSize::getFile().deleteFile();
        openEditor();
    }
    void TearDown() override { closeEditor(); }

    void openEditor()
    {
        editor.reset (dynamic_cast<KorvaxEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        access = std::make_unique<KorvaxEditorTestAccess> (*editor);
    }

    void closeEditor()
    {
        access.reset();

        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    /** As a host has it when it opens the editor: made, not yet playing. */
    static testing_support::ProcessorRig::Options unprepared()
    {
        testing_support::ProcessorRig::Options options;
        options.prepare = false;
        return options;
    }

    testing_support::ProcessorRig rig { unprepared() };
    KorvaxProcessor& processor = *rig.processor;
    std::unique_ptr<KorvaxEditor> editor;
    std::unique_ptr<KorvaxEditorTestAccess> access;
};

using testing_support::mouseAt;

/** Clicks a button the way JUCE does (the click arrives as a message) and lets it arrive. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** The pixel under a design-coordinate point of an editor drawn at this scale. */
inline juce::Colour pixelAtDesign (const juce::Image& image, float scale, float x, float y)
{
    return image.getPixelAt ((int) (x * scale), (int) (y * scale));
}

/** Writes the image where a person can look at it after the run. */
inline void savePng (const juce::Image& image, const juce::String& name)
{
    testing_support::savePng (image, "editor", name);
}

using testing_support::colourDistance;

/** src over an opaque dst, as the renderer composites it (to within rounding). */
inline juce::Colour over (juce::Colour dst, juce::Colour src)
{
    return dst.overlaidWith (src);
}

/** Whether any pixel of the area is within tolerance of the colour. */
inline bool containsColourNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                return true;

    return false;
}

inline bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace editortest
