#include "tests/editor/EditorTestSupport.h"

#include <functional>
#include <vector>

namespace
{
using editortest::EditorFixture;
namespace Slot = vexatone::Slot;

/** Records every repaint that reaches the editor, in the editor's coordinates: a component with a
    cached image hands each invalidated area to it. Nothing is drawn through it. The component
    owns it once it is set. */
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }

    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> areas;

private:
    juce::Component& owner;
};

void publishSpectrum (KorvaxProcessor& processor, float level)
{
    for (auto& bin : processor.spectrumBins)
        bin.store (level);

    processor.spectrumReady.store (true);
}

class EditorAtRest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();

        // Ticks are called here one by one, as many as a test needs.
        access->stopTimer();

        // The displays draw their first trace and curve of silence, and then have nothing new.
        publishSpectrum (processor, 0.0f);
        tickFor (3);
        recorder = new RepaintRecorder (*editor);
        editor->setCachedComponentImage (recorder);
        recorder->areas.clear();
    }

    void TearDown() override
    {
        editor->setCachedComponentImage (nullptr);
        EditorFixture::TearDown();
    }

    /** Ticks while the output stays silent: a frame of silence arrives before every tick. */
    void tickFor (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            publishSpectrum (processor, 0.0f);
            access->tick();
        }
    }

    /** The index of the knob that mirrors a slot, in the knob table's order. */
    size_t knobIndexFor (int slot) const
    {
        const auto& knobs = access->knobSlots();

        for (size_t i = 0; i < knobs.size(); ++i)
            if (knobs[i].second == slot)
                return i;

        ADD_FAILURE() << "no knob for slot " << slot;
        return 0;
    }

    RepaintRecorder* recorder = nullptr;
};

TEST_F (EditorAtRest, NothingRepaintsWhileNothingChanges)
{
    // Three seconds of ticks with silent displays and parameters that stay put.
    tickFor (90);
    EXPECT_TRUE (recorder->areas.empty()) << recorder->areas.size() << " repaints, the first at "
                                          << recorder->areas.front().toString();
}

TEST_F (EditorAtRest, AChangeRepaintsOnlyTheControlThatShowsIt)
{
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<juce::Rectangle<int>()> expectedArea;
    };

    const auto boundsOf = [] (juce::Component& c)
    { return c.getBoundsInParent(); };

    const auto knobAndReadout = [this, boundsOf] (int slot)
    {
        const auto index = knobIndexFor (slot);
        auto area = boundsOf (*access->knobSlots()[index].first);

        if ((int) index < KorvaxEditor::numValueLabels)
            area = area.getUnion (boundsOf (access->label ((int) index)));

        return area;
    };

    const std::vector<Case> cases {
        // The first change from the program also gives the preset's name its "*".
        { "host automation of a knob's parameter", [this]
          { processor.setSlotValue (Slot::cutoff, 2500.0f); },
          [=]
          { return knobAndReadout (Slot::cutoff).getUnion (boundsOf (access->presetBar())); } },
        { "the amount, which the pad shows too", [this]
          { processor.setSlotValue (Slot::amount, 0.9f); },
          [=]
          { return knobAndReadout (Slot::amount).getUnion (boundsOf (access->pad())); } },
        { "a knob without a readout", [this]
          { processor.setSlotValue (Slot::autoPanDepth, 0.8f); },
          [=]
          { return knobAndReadout (Slot::autoPanDepth); } },
        { "sound reaching the oscilloscope", [this]
          { processor.scopeRing[100].store (0.5f); },
          [=]
          { return boundsOf (access->scope()); } },
        { "a spectrum frame with sound", [this]
          { publishSpectrum (processor, 0.5f); },
          [=]
          { return boundsOf (access->spectrum()); } },
        { "a mode engaged elsewhere", [this]
          {
              processor.setSlotValue (Slot::mode, 3.0f);
              processor.glitchEngaged.store (true); },
          [=]
          { return boundsOf (access->modeButton (3)); } },
        { "freeze switched by automation", [this]
          { processor.setSlotValue (Slot::freeze, 1.0f); },
          [=]
          { return boundsOf (access->freezeButton()); } },
    };

    for (const auto& c : cases)
    {
        recorder->areas.clear();
        c.change();

        // Two ticks: the analyser polls on two ticks of every three.
        for (int i = 0; i < 2; ++i)
            access->tick();

        ASSERT_FALSE (recorder->areas.empty()) << c.what;
        const auto expected = c.expectedArea();

        for (const auto& area : recorder->areas)
            EXPECT_TRUE (expected.contains (area)) << c.what << ": repainted " << area.toString() << " outside " << expected.toString();

        // And the change, once shown, costs nothing more.
        recorder->areas.clear();

        for (int i = 0; i < 30; ++i)
            access->tick();

        EXPECT_TRUE (recorder->areas.empty()) << c.what << ": " << recorder->areas.size() << " repaints after it was shown";
    }
}

TEST_F (EditorAtRest, ARepeatedFrameOfTheSameSpectrumDrawsNothingNew)
{
    publishSpectrum (processor, 0.25f);
    access->tick();
    access->tick();
    recorder->areas.clear();

    for (int i = 0; i < 30; ++i)
    {
        publishSpectrum (processor, 0.25f);
        access->tick();
    }

    EXPECT_FALSE (processor.spectrumReady.load()) << "the frames are still taken";
    EXPECT_TRUE (recorder->areas.empty());
}

//==============================================================================
TEST_F (EditorAtRest, TheDisplaysRefreshDrivesTheTicksAndTheTimerOnlyWatchesIt)
{
    // Each tick redraws the trace when the ring changed, so a change of the path counts ticks.
    auto ticks = 0;
    auto refreshes = 0;
    const auto refreshAt = [&] (double nowMs)
    {
        processor.scopeRing[0].store ((float) ++refreshes / 1000.0f);
        const auto before = access->scope().waveformPath.getBounds();
        access->displayRefreshed (nowMs);

        if (access->scope().waveformPath.getBounds() != before)
            ++ticks;
    };

    // A display at 100 Hz for a second: every 10 ms a refresh, a tick once 33 ms have gathered.
    for (int i = 0; i <= 100; ++i)
        refreshAt (1000.0 + 10.0 * i);

    EXPECT_EQ (ticks, 1000 / 33);
    EXPECT_EQ (access->timerIntervalMs(), KorvaxEditor::refreshWatchPeriodMs);

    // The timer's check finds refreshes coming and does nothing.
    processor.setSlotValue (Slot::cutoff, 3000.0f);
    auto& cutoff = *access->knobSlots()[knobIndexFor (Slot::cutoff)].first;
    const auto shown = cutoff.getValue();
    access->timerFires();
    EXPECT_EQ (cutoff.getValue(), shown);
    EXPECT_EQ (access->timerIntervalMs(), KorvaxEditor::refreshWatchPeriodMs);

    // When they stop, the timer ticks again itself, at once and then every period.
    access->timerFires();
    EXPECT_EQ (cutoff.getValue(), 3000.0f);
    EXPECT_EQ (access->timerIntervalMs(), KorvaxEditor::timerPeriodMs);

    // A refresh that comes back takes over again.
    access->displayRefreshed (5000.0);
    EXPECT_EQ (access->timerIntervalMs(), KorvaxEditor::refreshWatchPeriodMs);
}

TEST_F (EditorAtRest, AControlsTipComesFromTheMouseEventsAndTheTicksAlone)
{
    // No tooltip window of JUCE's: its timers would ask the X server for the pointer all the time.
    for (auto* c : testing_support::descendantsOf (*editor))
        EXPECT_EQ (dynamic_cast<juce::TooltipWindow*> (c), nullptr);

    auto& tip = access->hoverTip();
    auto& rate = *access->knobSlots()[knobIndexFor (Slot::rate)].first;
    ASSERT_TRUE (rate.getTooltip().isNotEmpty());
    EXPECT_EQ (tip.getParentComponent(), editor.get());

    access->mouseMovesOnto (rate, 10, 10);
    const auto movedMs = juce::Time::getMillisecondCounter();
    access->tick();
    EXPECT_FALSE (tip.isShowingTip());

    // The ticks count the delay, on the editor's clock.
    tip.advance (movedMs + KorvaxEditor::tooltipDelayMs);
    ASSERT_TRUE (tip.isShowingTip());
    EXPECT_EQ (tip.getShownTip(), rate.getTooltip());
    EXPECT_TRUE (editor->getLocalBounds().contains (tip.getBounds()));
    EXPECT_TRUE (tip.getTransform().isIdentity()) << "drawn in window pixels, sharp";

    // A press on the control, or the mouse leaving it, takes the tip away.
    access->mousePresses (rate, 10, 10);
    EXPECT_FALSE (tip.isShowingTip());

    access->mouseMovesOnto (rate, 20, 20);
    tip.advance (juce::Time::getMillisecondCounter() + KorvaxEditor::tooltipDelayMs);
    EXPECT_TRUE (tip.isShowingTip());
    access->mouseLeaves (rate);
    EXPECT_FALSE (tip.isShowingTip());
}

TEST_F (EditorAtRest, TheDisplaysRunNoTimerOfTheirOwnInTheEditor)
{
    // With the editor's timer stopped, pumping the message loop leaves the trace as it was.
    processor.scopeRing[5].store (0.75f);
    const auto before = access->scope().waveformPath.getBounds();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (access->scope().waveformPath.getBounds(), before);

    access->tick();
    EXPECT_NE (access->scope().waveformPath.getBounds(), before);
}
} // namespace
