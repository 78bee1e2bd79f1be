#pragma once

#include "engine/KorvaxProcessor.h"

#include <initializer_list>
#include <vector>

/**
    Brackets one change the user makes with the change gestures of the host parameters behind
    the given slots: begun on construction, ended on destruction. A host in touch or latch mode
    records only what lies inside a gesture, and makes one undo step of it. Slots without a
    host parameter are skipped.
*/
class ParameterGestures
{
public:
    ParameterGestures (KorvaxProcessor& processor, std::initializer_list<int> slots)
    {
        for (auto slot : slots)
            if (auto* parameter = processor.getParameterForSlot (slot))
                parameters.push_back (parameter);

        for (auto* parameter : parameters)
            parameter->beginChangeGesture();
    }

    ~ParameterGestures()
    {
        for (auto* parameter : parameters)
            parameter->endChangeGesture();
    }

    static void begin (KorvaxProcessor& processor, std::initializer_list<int> slots)
    {
        for (auto slot : slots)
            if (auto* parameter = processor.getParameterForSlot (slot))
                parameter->beginChangeGesture();
    }

    static void end (KorvaxProcessor& processor, std::initializer_list<int> slots)
    {
        for (auto slot : slots)
            if (auto* parameter = processor.getParameterForSlot (slot))
                parameter->endChangeGesture();
    }

private:
    std::vector<juce::RangedAudioParameter*> parameters;

    JUCE_DECLARE_NON_COPYABLE (ParameterGestures)
};
