#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/AboutOverlay.h"
#include "editor/AssistantPanel.h"
#include "editor/HeaderButton.h"
#include "editor/PresetBar.h"
#include "engine/ParameterTable.h"
#include "widgets/GlitchActionButton.h"
#include "widgets/GlitchModeButton.h"
#include "widgets/GlitchOscilloscope.h"
#include "widgets/GlitchXYPad.h"
#include "widgets/HoverTip.h"
#include "widgets/PatternStrip.h"
#include "widgets/RotaryKnob.h"
#include "widgets/SpectrumAnalyzer.h"
#include "widgets/StripValueBox.h"
#include "widgets/TempoSyncBar.h"

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class KorvaxProcessor;

/**
    The plug-in window: a fixed 800 x 990 design scaled uniformly to the window width. Controls
    write the processor's slots when the user moves them; a tick every 33 ms mirrors the slots
    back into the controls without callbacks and drives the oscilloscope and the analyser. A file
    dropped anywhere is loaded as the looping sample.

    The ticks ride on the display's refresh, which the window's peer runs anyway, so an editor at
    rest adds no wake-ups of its own; the editor's timer ticks only where no refresh reaches the
    editor (no window yet, tests), and otherwise just checks twice a second that one still does.
*/
class KorvaxEditor final : public juce::AudioProcessorEditor,
                           public juce::FileDragAndDropTarget,
                           public juce::TooltipClient,
                           private juce::Timer
{
public:
    explicit KorvaxEditor (KorvaxProcessor& owner);
    ~KorvaxEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The "?" box's tip while the mouse is over it. */
    juce::String getTooltip() override;
    juce::String getTooltipAt (juce::Point<int> position) const;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Tells the user a dropped file could not be loaded. An asynchronous warning box unless
        replaced (tests observe the message through it). */
    std::function<void (const juce::String& title, const juce::String& message)> showLoadError;

    static constexpr int designWidth = 800;
    static constexpr int designHeight = 1110;

    /** The height of the picture above the pattern strip, which the strip leaves as it was. */
    static constexpr int topDesignHeight = 990;
    static constexpr int numBands = 4;

    /** One button for each value of the mode parameter. */
    static constexpr int numModes = (int) vexatone::parameterSpecFor (vexatone::Slot::mode).maxValue + 1;

    static constexpr int numValueLabels = vexatone::numReadouts;
    static constexpr int resizerSize = 16;
    static constexpr int minWidth = designWidth / 2;
    static constexpr int maxWidth = designWidth * 2;

    /** The window height that keeps the design's aspect ratio at a width. */
    static int heightForWidth (int width) noexcept;
    static constexpr float dimmedRateAlpha = 0.45f;

    /** The period of the editor's tick: the mirroring of the slots and both displays. */
    static constexpr int timerPeriodMs = 33;

    /** While the display's refresh drives the ticks, how often the timer checks that it still does. */
    static constexpr int refreshWatchPeriodMs = 500;

    /** How long the mouse rests on a control before its tip shows. */
    static constexpr int tooltipDelayMs = 700;

private:
    /** One tick: the displays, then every control from the processor's slots. */
    void tick();

    void timerCallback() override;
    /** The display refreshed the window at this time (milliseconds on JUCE's hi-res counter). */
    void displayRefreshed (double nowMs);

    //==============================================================================
    std::unique_ptr<RotaryKnob> makeKnob (const vexatone::KnobSpec& spec);
    void wireKnob (RotaryKnob& knob, const vexatone::KnobSpec& spec);

    /** The knob that writes a slot; every slot a knob writes has one. */
    RotaryKnob& knobFor (int slot) const noexcept;
    void addGestureHooks (RotaryKnob& knob, int slot);
    void handleModeClick (int modeIndex);
    void handleDivisionChange (int divisionIndex);
    void showDivision (int divisionIndex);
    int getDivisionIndex() const noexcept;
    void mirrorFilterButton();
    void setUpKeyboardFocus();

    /** The pattern strip: the step cells and the sequencer's, hold's, auto-trigger's and own
        tempo's controls (KorvaxEditorStrip.cpp). */
    void buildPatternStrip();
    void layOutPatternStrip();
    void mirrorPatternStrip();
    std::unique_ptr<GlitchModeButton> makeSwitch (const juce::String& text, int slot, const juce::String& tooltip);
    std::unique_ptr<StripValueBox> makeValueBox (const juce::String& caption, int slot, const juce::String& tooltip);
    void randomize();
    float getScale() const noexcept;
    bool isOverAboutBox (juce::Point<int> position) const noexcept;

    /** The glitch mode slot truncated to a mode index; -1 when it holds no usable number. */
    static int modeIndexFromSlot (float modeSlot) noexcept;

    /** The rate a tempo division plays at the host's tempo, or a negative number while no
        division is in force. */
    float getSyncedRateHz() const noexcept;

    /** What RATE's readouts show for a knob position: the synced rate while one plays. */
    float getShownRateHz (float position) const noexcept;

    /** Whether a control's value, in the slot's units, already gives what the slot holds once
        snapped to the grid of the slot's host parameter: then the timer leaves the control
        where the user put it, or small moves would be pulled back to the last grid point. */
    bool controlGivesSlot (int slot, float controlValue) const noexcept;

    //==============================================================================
    void updateValueLabels();
    void paintStaticSurface (juce::Graphics&) const;
    void renderSurfaceCache (float pixelScale);
    static void drawPanel (juce::Graphics&, float x, float y, float w, float h, juce::Colour accent);
    static void drawCornerBracket (juce::Graphics&, float x, float y, float dx, float dy);

    //==============================================================================
    bool isFileDragOver = false;
    KorvaxProcessor& processor;

    /** The width the window opened at: a different one at closing is the user's choice. */
    int openedWidth = designWidth;

    /** The controls, in design units, drawn through the window's scale as one. */
    class DesignLayer;
    std::unique_ptr<juce::Component> designLayer;

    std::unique_ptr<SpectrumAnalyzer> spectrum;

    /** One knob for each entry of the knob table, in its order. */
    std::vector<std::unique_ptr<RotaryKnob>> knobs;

    std::unique_ptr<GlitchModeButton> filterButton;
    std::vector<std::unique_ptr<juce::Label>> valueLabels;
    std::unique_ptr<GlitchXYPad> xyPad;
    std::array<std::unique_ptr<GlitchModeButton>, numModes> modeButtons;
    std::unique_ptr<GlitchOscilloscope> scope;
    std::array<std::unique_ptr<GlitchModeButton>, 2> toggleButtons;
    std::unique_ptr<GlitchActionButton> randomizeButton;
    std::unique_ptr<AboutOverlay> aboutOverlay;
    std::unique_ptr<TempoSyncBar> tempoSyncBar;
    std::unique_ptr<HeaderButton> askButton;
    std::unique_ptr<PresetBar> presetBar;

    std::unique_ptr<PatternStrip> patternStrip;
    std::unique_ptr<GlitchModeButton> seqButton, holdButton, autoButton;
    std::unique_ptr<StripValueBox> stepsBox, stepLengthBox, quantiseBox, tempoBox;

    /** Each strip switch with its slot, for the timer. */
    std::vector<std::pair<GlitchModeButton*, int>> stripSwitches;
    std::vector<std::pair<StripValueBox*, int>> stripBoxes;
    std::unique_ptr<AssistantPanel> assistantPanel;

    /** The values the readout labels last showed. */
    std::array<float, numValueLabels> labelSources {};
    bool labelsShowSources = false;

    /** Every knob with the slot it mirrors, in the order the timer visits them. */
    std::vector<std::pair<RotaryKnob*, int>> knobSlots;

    /** The rate the RATE knob's readout last showed, so a new synced rate repaints it. */
    float rateKnobShownHz = 0.0f;

    /** The surface that never changes, rendered once per size at device resolution, so child
        repaints (the displays redraw many times a second) only copy pixels. */
    juce::Image surfaceCache;
    float surfaceCacheScale = 0.0f;

    /** JUCE's editor resets its corner resizer to its own size after every resize. */
    class ResizerSizeKeeper;
    std::unique_ptr<ResizerSizeKeeper> resizerSizeKeeper;

    /** Shows the controls' tips inside the editor, in plug-in hosts too, from the mouse events
        the watcher hears and the ticks. */
    HoverTip hoverTip { tooltipDelayMs };

    class MouseMoveWatcher;
    std::unique_ptr<juce::MouseListener> mouseMoveWatcher;

    /** Whether the display's refresh drives the ticks, and whether one came since the last check. */
    bool ticksFollowRefresh = false;
    bool refreshSinceCheck = false;
    double lastRefreshMs = 0.0;
    double msTowardsTick = 0.0;

    juce::VBlankAttachment refreshAttachment;

    friend class KorvaxEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaxEditor)
};
