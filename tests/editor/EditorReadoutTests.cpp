/*
 * Sets knobs by caption and compares the text of the matching value label, then does the same for
 * the labels of an editor nobody has touched.
 */
#include "tests/editor/EditorTestSupport.h"

using editortest::EditorFixture;

TEST_F (EditorFixture, ReadoutLabelsShowTheKnobValuesInTheirNumberForms)
{
    // labelIndex is the label's position in the editor, the same order as the table in the next
    // test: index 4 is LOW F in both.
    struct Case
    {
        const char* caption;
        float value;
        int labelIndex;
        const char* text;
    };

    // Several rows sit on either side of a change of form: 999.5 is still written in full while
    // 1000 becomes 1.0k, and MODE turns from LPF to HPF at 0.33 and to BPF at 0.66. RATE takes a
    // knob position from 0 to 1, not hertz, so 0.75 reads 3.2 Hz.
    const Case cases[] {
        { "AMOUNT", 1.0f / 3.0f, 0, "Intensity: 33.3333%" },
        { "AMOUNT", 0.5f, 0, "Intensity: 50%" },
        { "RATE", 0.0f, 1, "Speed: 0.10 Hz" },
        { "RATE", 0.75f, 1, "Speed: 3.2 Hz" },
        { "RATE", 1.0f, 1, "Speed: 10 Hz" },
        { "BIT CRUSH", 0.25f, 2, "Crush: 25%" },
        { "PITCH", -3.2f, 3, "Pitch: -3.2 st" },
        { "LOW FREQ", 1000.0f, 4, "LOW F: 1.0k" },
        { "LOW FREQ", 999.5f, 4, "LOW F: 999.5" },
        { "LOW WIDTH", 0.25f, 5, "LOW W: 0.25" },
        { "MID FREQ", 12345.0f, 6, "MID F: 12.3k" },
        { "MID WIDTH", 1.0f, 7, "MID W: 1.00" },
        { "HIGH FREQ", 20.0f, 8, "HIGH F: 20" },
        { "AIR WIDTH", 0.0f, 11, "AIR W: 0.00" },
        { "CUTOFF", 440.0f, 12, "Cutoff: 440" },
        { "RESONANCE", 2.0f, 13, "Res: 2.00" },
        { "LFO FREQ", 2.5f, 14, "LFO: 2.50 Hz" },
        { "DEPTH", 0.1f, 15, "Depth: 10%" },
        { "MODE", 0.3299f, 16, "Mode: LPF" },
        { "MODE", 0.33f, 16, "Mode: HPF" },
        { "MODE", 0.6599f, 16, "Mode: HPF" },
        { "MODE", 0.66f, 16, "Mode: BPF" },
        { "MASTER", -3.0f, 17, "Master: -3.0 dB" },
        { "ENV FOLLOW", 1.0f, 18, "Env: 100%" },
    };

    for (const auto& c : cases)
    {
        // No tick is needed before the check: setValue itself must bring the label up to date.
        access->knob (c.caption).setValue (c.value);
        EXPECT_EQ (access->label (c.labelIndex).getText(), juce::String (c.text)) << c.caption << " " << c.value;
    }
}

TEST_F (EditorFixture, ReadoutLabelsStartFromTheKnobsInitialValues)
{
    const char* const expected[] {
        "Intensity: 0%",
        "Speed: 1.0 Hz",
        "Crush: 0%",
        "Pitch: 0.0 st",
        "LOW F: 200",
        "LOW W: 0.50",
        "MID F: 800",
        "MID W: 0.50",
        "HIGH F: 3.0k",
        "HIGH W: 0.50",
        "AIR F: 8.0k",
        "AIR W: 0.50",
        "Cutoff: 1.0k",
        "Res: 0.71",
        "LFO: 0.50 Hz",
        "Depth: 0%",
        "Mode: LPF",
        "Master: 0.0 dB",
        "Env: 0%",
    };

    // The loop runs to the editor's own label count, so the table needs one entry per label, in
    // index order.
    for (int i = 0; i < KorvaxEditor::numValueLabels; ++i)
        EXPECT_EQ (access->label (i).getText(), juce::String (expected[i])) << i;
}
