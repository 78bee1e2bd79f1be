// MIDI files the fuzzer found, given to the render tool's reader as the tool gives them.

#include "tools/MidiFileNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
juce::MemoryBlock fromBase64 (const char* text)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text));
    return out.getMemoryBlock();
}

/** A standard MIDI file of one track with a note-on at tick 0 and one at tick 96, under the
    given time division (the header's last two bytes). */
juce::MemoryBlock twoNotesWithDivision (juce::uint8 high, juce::uint8 low)
{
    const unsigned char bytes[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, high, low,
                                    'M', 'T', 'r', 'k', 0, 0, 0, 12,
                                    0x00, 0x90, 60, 100, 0x60, 0x90, 62, 100,
                                    0x00, 0xff, 0x2f, 0x00 };
    return { bytes, sizeof (bytes) };
}
} // namespace

// A header whose time division gives no ticks per SMPTE frame divides by zero: JUCE reads the
// file, and every time after the first tick is infinite, a trigger the tool cannot place
// (llround of infinity). With no ticks per beat JUCE leaves the times in ticks, taken as seconds.
// Such a file is refused with a message.
TEST (MidiFileFindings, ATimeDivisionOfNoTicksIsRefusedWithAMessage)
{
    juce::TemporaryFile midi (".mid");

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    const Case cases[] = {
        { "found by the fuzzer: SMPTE, 0 ticks a frame",
          fromBase64 ("TVRoZAAAAAYAAQAChQBNVHJrAAAAIwD/UQMHoSAA/wMBJGJYB4dA/40DA9CQh8P/UQMPQkAA/y8ATVRyawAAAEQAkDxkGAEAAgHgTVRyawAAACMA/1EDB6EgAP9YBAcDAeCHQP5RAwPQkIdA+1EDD0JAAAAAgAAAAAAAAABEAEMAAP8vAA==") },
        { "0 ticks a quarter note", twoNotesWithDivision (0, 0) },
        { "25 frames a second, 0 ticks a frame", twoNotesWithDivision (0xe7, 0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (midi.getFile().replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        std::vector<juce::MidiMessage> notes { juce::MidiMessage::noteOn (1, 1, 1.0f) };

        EXPECT_EQ (MidiFileNotes::read (midi.getFile(), notes),
                   midi.getFile().getFullPathName() + " has an unusable time division in its header (no ticks per beat or per frame)");
        EXPECT_EQ (notes.size(), 1u) << "a refused file added notes";
    }

    // The same notes under a usable division: 96 ticks a quarter at 120 bpm, half a second apart.
    ASSERT_TRUE (midi.getFile().replaceWithData (twoNotesWithDivision (0, 96).getData(), twoNotesWithDivision (0, 96).getSize()));
    std::vector<juce::MidiMessage> notes;
    EXPECT_EQ (MidiFileNotes::read (midi.getFile(), notes), "");
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].getTimeStamp(), 0.0);
    EXPECT_EQ (notes[1].getTimeStamp(), 0.5);
}
