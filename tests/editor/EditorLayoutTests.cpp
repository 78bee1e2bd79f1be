/*
 * Checks the editor's geometry and the start state of its controls, and that moving a control
 * reaches the processor. The fixture gives each test an open editor and its processor, and
 * `access` hands out the child components. Layout tests compare bounds in the units of an 800-wide
 * design, with the scale factor linking these to window pixels. Control tests move a knob or click
 * a button, then read the slot or the parameter back from the processor. Where a control takes its
 * state from a slot at opening, the editor has to be closed before the slot is written and opened
 * again afterwards.
 */
#include "tests/editor/EditorTestSupport.h"

#include <algorithm>
#include <vector>

namespace
{
using editortest::EditorFixture;

// The whole design surface in its own units; at a window width of 800 one unit is one window
// pixel.
const juce::Rectangle<int> designArea (0, 0, 800, KorvaxEditor::designHeight);

// Looks through the editor's direct children only and picks the first corner resizer by its type.
// The result is null when there is none, so a caller must check it before using it.
juce::Component* findResizer (KorvaxEditor& editor)
{
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return child;

    return nullptr;
}
} // namespace

// Drives the constrainer directly, so the limits and the aspect ratio are tested together without
// simulating a mouse drag.
TEST_F (EditorFixture, OpensAtDesignSizeAndResizesWithinAspectAndLimits)
{
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), KorvaxEditor::designHeight);
    EXPECT_TRUE (editor->isResizable());

    struct Case
    {
        // Only the third request already has the right shape. The first is below the smallest
        // width, so it becomes 400 wide, and the height follows from the ratio: 400 x 1110 / 800 =
        // 555.
        juce::Rectangle<int> requested;
        int expectedWidth, expectedHeight;
    };

    // What the corner resizer asks for: a drag of the bottom-right corner.
    const Case cases[] {
        { { 0, 0, 300, 300 }, 400, 555 },
        { { 0, 0, 3000, 3000 }, 1600, 2220 },
        { { 0, 0, 1200, 1665 }, 1200, 1665 },
    };

    for (const auto& c : cases)
    {
        // The four flags are top, left, bottom and right: only the bottom and right edges are
        // being dragged, so the top-left corner stays put while the size is corrected.
        editor->getConstrainer()->setBoundsForComponent (editor.get(), c.requested, false, false, true, true);
        EXPECT_EQ (editor->getWidth(), c.expectedWidth) << c.requested.toString();
        EXPECT_EQ (editor->getHeight(), c.expectedHeight) << c.requested.toString();
        // The tolerance is for whole-pixel heights: at 400 x 555 one pixel more changes the ratio
        // by about 0.0013.
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 800.0 / KorvaxEditor::designHeight, 0.003);
    }
}

// Repeats the same checks at design size, half and double. Children are sorted into displays,
// full-size layers and window-pixel helpers, because each group is scaled in a different way; the
// controls gathered on the way are then compared pair by pair.
TEST_F (EditorFixture, ChildrenStayInsideTheDesignWithoutOverlapsAndScaleUniformly)
{
    for (const auto width : { 800, 400, 1600 })
    {
        SCOPED_TRACE ("width " + std::to_string (width));
        editor->setSize (width, KorvaxEditor::heightForWidth (width));
        const auto scale = (float) width / 800.0f;
        std::vector<juce::Component*> controls;

        // Where a child lies in design units: the displays' bounds are in window pixels.
        const auto inDesign = [this, scale] (juce::Component* child)
        {
            // At a width of 400 the scale is 0.5, so a display at x = 12 is back at its design x
            // of 24. Other components are already in design units, since a transform above them
            // does the scaling.
            const auto bounds = child->getBounds().toFloat();
            return child == &access->spectrum() || child == &access->scope() ? bounds / scale : bounds;
        };

        // The controls lie in one layer of the design's size, drawn through the window's scale;
        // the hidden overlays (the about card, the assistant) cover the whole design the same way.
        for (auto* child : editor->getChildren())
        {
            // The tip and the resizer are laid out in window pixels and belong to neither group
            // below; the resizer gets its own check at the end of the loop.
            if (dynamic_cast<HoverTip*> (child) != nullptr || child == findResizer (*editor))
                continue;

            const auto what = child->getName() + " " + child->getBounds().toString();

            // The displays compose their frames in window pixels: their bounds are their design
            // places scaled, and no transform scales them again.
            if (child == &access->spectrum() || child == &access->scope())
            {
                EXPECT_TRUE (child->getTransform().isIdentity()) << what;
                // The cast is to a reference, so a display of another type throws here instead of
                // giving a null pointer.
                EXPECT_FLOAT_EQ (dynamic_cast<RefreshedDisplay&> (*child).getDesignScale(), scale) << what;
                EXPECT_TRUE (designArea.toFloat().contains (inDesign (child))) << what;
                controls.push_back (child);
                continue;
            }

            // An exact comparison works because 1, 0.5 and 2 have exact float values.
            EXPECT_EQ (child->getTransform(), juce::AffineTransform::scale (scale)) << what;
            EXPECT_EQ (child->getBounds(), designArea) << what;
            // Of the children that cover the whole design, only the control layer may be visible;
            // an overlay left showing would hide the controls.
            EXPECT_TRUE (child == &access->designLayer() || ! child->isVisible()) << what;
        }

        for (auto* control : access->designLayer().getChildren())
        {
            const auto what = control->getName() + " " + control->getBounds().toString();
            EXPECT_TRUE (control->getTransform().isIdentity()) << what;
            EXPECT_TRUE (designArea.toFloat().contains (inDesign (control))) << what;

            // Hidden controls still have to lie inside the design, but they are left out of the
            // overlap check and may share a place with a visible one.
            if (control->isVisible())
                controls.push_back (control);
        }

        // A display's pixels round its design place to the nearest window pixel.
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE (inDesign (controls[i]).reduced (0.5f / scale).intersects (inDesign (controls[j])))
                    << inDesign (controls[i]).toString() << " overlaps " << inDesign (controls[j]).toString();

        // Each display stands where its design place lies in the window, to the nearest pixel.
        for (auto [display, place] : { std::pair<juce::Component*, juce::Rectangle<int>> { &access->spectrum(), { 24, 72, 384, 78 } },
                                       std::pair<juce::Component*, juce::Rectangle<int>> { &access->scope(), { 434, 530, 330, 114 } } })
            EXPECT_EQ (display->getBounds(), place.toFloat().transformedBy (juce::AffineTransform::scale (scale)).toNearestInt());

        // Every knob and every value label is among the controls checked.
        auto isChecked = [&controls] (juce::Component& c)
        { return std::find (controls.begin(), controls.end(), &c) != controls.end(); };

        // Only displays and visible controls were gathered, so this also fails for a knob that is
        // hidden or was added outside the design layer.
        for (const auto& [knob, slot] : access->knobSlots())
            EXPECT_TRUE (isChecked (*knob)) << knob->label;

        for (int i = 0; i < KorvaxEditor::numValueLabels; ++i)
            EXPECT_TRUE (isChecked (access->label (i))) << i;

        // The corner resizer stays a 16 pixel square in the window's own pixels.
        auto* resizer = findResizer (*editor);
        // Ends the test here when there is no resizer, before the pointer is used below.
        ASSERT_NE (resizer, nullptr);
        EXPECT_TRUE (resizer->getTransform().isIdentity());
        EXPECT_EQ (resizer->getBounds(), juce::Rectangle<int> (editor->getWidth() - 16, editor->getHeight() - 16, 16, 16));
    }
}

// The editor opens 800 wide, so the displays' window pixels equal design units and their bounds
// can be compared with the design's numbers directly.
TEST_F (EditorFixture, DisplaysKnobLabelsAndModeButtonsKeepTheirDesignPlaces)
{
    // The displays draw to their size, so theirs are fixed by the design.
    EXPECT_EQ (access->spectrum().getBounds(), juce::Rectangle<int> (24, 72, 384, 78));
    EXPECT_EQ (access->pad().getBounds(), juce::Rectangle<int> (434, 68, 330, 266));
    EXPECT_EQ (access->scope().getBounds(), juce::Rectangle<int> (434, 530, 330, 114));

    // Each value label sits right under a knob, as wide as it.
    std::vector<juce::Rectangle<int>> knobBounds;

    for (const auto& [knob, slot] : access->knobSlots())
        knobBounds.push_back (knob->getBounds());

    for (int i = 0; i < KorvaxEditor::numValueLabels; ++i)
    {
        const auto label = access->label (i).getBounds();
        // A knob matches when it has the label's left edge and width and its bottom touches the
        // label's top. Exactly one must match: none means a stray label, two means knobs stacked
        // on the same place.
        const auto under = std::count_if (knobBounds.begin(), knobBounds.end(), [&] (const juce::Rectangle<int>& k)
                                          { return k.getX() == label.getX() && k.getWidth() == label.getWidth() && k.getBottom() == label.getY(); });
        EXPECT_EQ (under, 1) << "label " << i << " at " << label.toString();
    }

    // The tempo bar sits in the glitch section's header row, centred over RATE and reaching
    // no further than the gaps beside it.
    const auto rate = access->knob ("RATE").getBounds();
    const auto bar = access->syncBar().getBounds();
    EXPECT_EQ (bar.getCentreX(), rate.getCentreX());
    EXPECT_GT (bar.getX(), access->knob ("AMOUNT").getRight());
    EXPECT_LT (bar.getRight(), access->knob ("BIT CRUSH").getX());
    EXPECT_LE (bar.getBottom(), rate.getY());
    EXPECT_GE (bar.getY(), 163);

    // The mode buttons: a column in their order under the pad, as wide as it.
    auto above = access->pad().getBounds();

    // `above` starts as the pad and then becomes each button in turn, so every button is compared
    // with its direct predecessor.
    for (int i = 0; i < KorvaxEditor::numModes; ++i)
    {
        const auto button = access->modeButton (i).getBounds();
        EXPECT_EQ (button.getX(), above.getX()) << i;
        EXPECT_EQ (button.getWidth(), above.getWidth()) << i;
        // The bottom edge is exclusive, so touching is allowed: under a pad that ends at 334 a
        // button may start at 334, but not at 333.
        EXPECT_GT (button.getY(), above.getBottom() - 1) << i;
        above = button;
    }
}

// Checks each knob as it opens, then moves it and follows the value into both the slot and the
// host parameter.
TEST_F (EditorFixture, EveryKnobHasItsRangeInitialValueTooltipAndSlot)
{
    struct KnobRow
    {
        const char* caption;
        float minValue, maxValue, initialValue;
        const char* tooltip;
        int slot;
        const char* parameterId;
    };

    // RATE is not in this table because its position is not the value its slot holds; it has a
    // test of its own.
    const KnobRow rows[] {
        { "AMOUNT", 0, 1, 0, "Intensity of the glitch effect.", 0, "amount" },
        { "BIT CRUSH", 0, 1, 0, "Bit reduction for digital grit.", 2, "crush" },
        { "PITCH", -12, 12, 0, "Granular pitch shift in semitones.", 3, "pitch" },
        { "LOW FREQ", 20, 20000, 200, "LOW side-EQ band frequency.", 4, "sfreq1" },
        { "MID FREQ", 20, 20000, 800, "MID side-EQ band frequency.", 5, "sfreq2" },
        { "HIGH FREQ", 20, 20000, 3000, "HIGH side-EQ band frequency.", 6, "sfreq3" },
        { "AIR FREQ", 20, 20000, 8000, "AIR side-EQ band frequency.", 7, "sfreq4" },
        { "LOW WIDTH", 0, 1, 0.5f, "LOW stereo width.", 8, "swid1" },
        { "MID WIDTH", 0, 1, 0.5f, "MID stereo width.", 9, "swid2" },
        { "HIGH WIDTH", 0, 1, 0.5f, "HIGH stereo width.", 10, "swid3" },
        { "AIR WIDTH", 0, 1, 0.5f, "AIR stereo width.", 11, "swid4" },
        { "CUTOFF", 20, 20000, 1000, "", 12, "mfreq" },
        { "RESONANCE", 0.1f, 10, 0.707f, "", 13, "mres" },
        { "LFO FREQ", 0.1f, 10, 0.5f, "", 14, "mlfo" },
        { "DEPTH", 0, 1, 0, "", 15, "mdepth" },
        { "MODE", 0, 1, 0, "", 16, "mtype" },
        { "ENV FOLLOW", 0, 1, 0, "", 35, "menv" },
        { "MASTER", -40, 40, 0, "", 17, "gain" },
        { "DRY/WET", 0, 1, 1, "Blend between dry input and processed signal.", 19, "drywet" },
        { "GRAIN MIX", 0, 1, 0, "Grain delay dry/wet mix.", 23, "gmix" },
        { "TIME", 10, 1000, 250, "Grain delay time in milliseconds.", 24, "gtime" },
        { "FEEDBACK", 0, 0.95f, 0.3f, "Grain delay feedback amount.", 25, "gfb" },
        { "GR PITCH", -12, 12, 0, "Transpose the delayed grains in semitones.", 26, "gpitch" },
        { "SPRAY", 0, 1, 0.2f, "Randomize grain positions for a diffuse cloud.", 27, "gspray" },
        { "PAN", -1, 1, 0, "Manual stereo pan position.", 28, "pan" },
        { "AUTO RATE", 0, 10, 0, "Auto-pan LFO speed.", 29, "panrate" },
        { "AUTO DEPTH", 0, 1, 0, "Auto-pan depth (0 = off).", 30, "pandep" },
    };

    for (const auto& row : rows)
    {
        auto& k = access->knob (row.caption);
        EXPECT_EQ (k.minValue, row.minValue) << row.caption;
        EXPECT_EQ (k.maxValue, row.maxValue) << row.caption;
        EXPECT_EQ (k.getValue(), row.initialValue) << row.caption;
        EXPECT_EQ (k.getTooltip(), juce::String (row.tooltip)) << row.caption;

        // Three quarters of the way up: a value no slot holds by default.
        const auto value = row.minValue + 0.75f * (row.maxValue - row.minValue);
        // For CUTOFF this is 20 + 0.75 x 19980 = 15005, for PITCH it is 6. As the value differs
        // from the default, a knob that wrote nothing, or wrote to another slot, fails the next
        // check.
        k.setValue (value);
        EXPECT_EQ (processor.getSlotValue (row.slot), value) << row.caption;

        auto* parameter = processor.getParameterForSlot (row.slot);
        ASSERT_NE (parameter, nullptr) << row.caption;
        EXPECT_EQ (parameter->paramID, juce::String (row.parameterId));
        // The slot must hold the value exactly, while the parameter may be off by a little over
        // 0.01, which leaves room for a value rounded to hundredths, such as 0.7125 for FEEDBACK.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), value, 0.011f) << row.caption;
    }
}

TEST_F (EditorFixture, RateKnobWritesHertzAndShowsItsOwnReadout)
{
    auto& rate = access->knob ("RATE");
    EXPECT_EQ (rate.getValue(), 0.5f);
    EXPECT_EQ (rate.getTooltip(), juce::String ("How often glitch events fire."));

    struct Case
    {
        float position, hz;
        const char* readout;
    };

    // Two decades from 0.1 Hz; two decimals below 1 Hz, one below 10 Hz, whole hertz above.
    const Case cases[] {
        { 0.0f, 0.1f, "0.10 Hz" },
        { 0.25f, 0.316228f, "0.32 Hz" },
        { 0.5f, 1.0f, "1.0 Hz" },
        { 0.9f, 6.30957f, "6.3 Hz" },
        { 1.0f, 10.0f, "10 Hz" },
    };

    for (const auto& c : cases)
    {
        // Moves the knob elsewhere first, so that the next call is a real change. The case at 0.5
        // goes by way of 0.49, since 0.5 twice would leave nothing to change.
        rate.setValue (c.position == 0.5f ? 0.49f : 0.5f);
        rate.setValue (c.position);
        EXPECT_NEAR (processor.getSlotValue (vexatone::Slot::rate), c.hz, 1.0e-4f) << c.position;
        EXPECT_EQ (rate.getReadoutText(), juce::String (c.readout)) << c.position;
    }
}

TEST_F (EditorFixture, ButtonsCarryTheirTextsAndAccents)
{
    const char* const modes[] { "STUTTER", "CRUSH", "MODULATOR", "GATER", "STRETCHER", "SCATTER" };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (access->modeButton (i).getButtonText(), juce::String (modes[i]));
        EXPECT_EQ (access->modeButton (i).accentColour, juce::Colour (0xFF9933FF));
        EXPECT_TRUE (access->modeButton (i).getClickingTogglesState());
        // No mode is shown as engaged when the editor opens, although each button can hold a
        // toggled state.
        EXPECT_FALSE (access->modeButton (i).getToggleState());
    }

    EXPECT_EQ (access->freezeButton().getButtonText(), "FREEZE");
    EXPECT_EQ (access->freezeButton().accentColour, juce::Colour (0xFF22AAFF));
    EXPECT_EQ (access->reverseButton().getButtonText(), "REVERSE");
    EXPECT_EQ (access->reverseButton().accentColour, juce::Colour (0xFF22FF88));
    EXPECT_EQ (access->randomizeButton().getButtonText(), "RANDOMIZE");
    EXPECT_EQ (access->randomizeButton().accentColour, juce::Colour (0xFFBB44FF));
    // RANDOMIZE acts once per click and must not stay lit, unlike the mode buttons.
    EXPECT_FALSE (access->randomizeButton().getClickingTogglesState());
    EXPECT_EQ (access->filterButton().accentColour, juce::Colour (0xFF9933FF));

    for (int i = 0; i < KorvaxEditor::numValueLabels; ++i)
    {
        auto& l = access->label (i);
        EXPECT_EQ (l.findColour (juce::Label::textColourId), juce::Colour (0xFFCC99FF));
        EXPECT_EQ (l.getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (l.getFont().getHeight(), 10.0f);
    }
}

// Covers both directions: the slot sets the button when the editor opens, and a click on the
// button writes the slot.
TEST_F (EditorFixture, FilterButtonStartsFromTheFilterSlotStrictlyAboveOneHalf)
{
    struct Case
    {
        float slotValue;
        bool on;
        const char* text;
    };

    // The value 0.5 itself counts as off. The last case also leaves the slot at 0 and the button
    // off, which the clicks after the loop start from.
    const Case cases[] { { 0.5f, false, "FILTER OFF" }, { 0.51f, true, "FILTER ON" }, { 0.0f, false, "FILTER OFF" } };

    for (const auto& c : cases)
    {
        // The slot is written while no editor is open, so the state seen afterwards can only come
        // from opening. The button has to be fetched again each time, because it belongs to the
        // new editor.
        closeEditor();
        processor.setSlotValue (vexatone::Slot::filterOn, c.slotValue);
        openEditor();

        auto& button = access->filterButton();
        EXPECT_EQ (button.getToggleState(), c.on) << c.slotValue;
        EXPECT_EQ (button.getButtonText(), juce::String (c.text)) << c.slotValue;
    }

    // A click flips the text and the slot together.
    auto& button = access->filterButton();
    editortest::click (button);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "FILTER ON");
    // A click writes exactly 1 or 0, whatever value between them the slot held before.
    EXPECT_EQ (processor.getSlotValue (vexatone::Slot::filterOn), 1.0f);

    editortest::click (button);
    EXPECT_EQ (button.getButtonText(), "FILTER OFF");
    EXPECT_EQ (processor.getSlotValue (vexatone::Slot::filterOn), 0.0f);
}
