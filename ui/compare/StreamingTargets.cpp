/*
 * Turns one streaming target into three editable fields with a remove button, and turns the fields
 * back into a target. The TargetRow constructor formats the values and wires the callbacks, and
 * target() parses whatever the fields hold at that moment. The number fields show U+2212 as minus
 * while parsing works on "-", so both number functions must keep swapping the same sign.
 */
#include "ui/compare/StreamingTargets.h"

#include "library/TextMarks.h"
#include "ui/common/Fonts.h"

namespace zizivedi
{
namespace
{
using marks::minusSign;

juce::Path crossIcon()
{
    return juce::Drawable::parseSVGPath ("M4 4l8 8M12 4l-8 8");
}

void styleField (juce::TextEditor& field, const juce::String& text, const std::function<void()>& commit)
{
    field.setMultiLine (false);
    field.setFont (Fonts::get (12.0f, 500, 0.0f));
    field.setIndents (8, 5);
    field.setText (text, juce::dontSendNotification);
    // setText does not refont what is already there; the look's font goes over everything.
    field.applyFontToAllText (Fonts::get (12.0f, 500, 0.0f), true);
    field.onReturnKey = commit;
    field.onFocusLost = commit;
}
} // namespace

juce::String formatTargetNumber (double value)
{
    // The rounding carries into what is read back: -14.26 is shown as −14.3, and target() then
    // returns -14.3.
    return juce::String (value, 1).replace ("-", minusSign);
}

double parseTargetNumber (const juce::String& text)
{
    const auto plain = text.replace (minusSign, "-");
    auto p = plain.getCharPointer();
    juce::String number;

    if (*p == '-' || *p == '+')
        number += *p++;

    bool digits = false, point = false;

    // Stops without an error at the first character that does not fit: "1.5.2" gives 1.5, and "-14
    // x" gives -14.
    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && ! point)
            point = true;
        else
            break;

        number += c;
    }

    // A sign or point without a digit, such as "-", counts as 0.
    return digits ? number.getDoubleValue() : 0.0;
}

TargetRow::TargetRow (juce::Component& body, const StreamingTarget& t, std::function<void()> commit, std::function<void()> remove)
    : removeButton ("Remove", crossIcon(), 16.0f, true, 1.8f)
{
    styleField (nameField, t.name, commit);
    styleField (loudnessField, formatTargetNumber (t.loudness), commit);
    styleField (ceilingField, formatTargetNumber (t.truePeak), commit);

    // Both minus signs must pass: the formatted text holds U+2212, while a keyboard types "-".
    const auto allowed = "-0123456789." + minusSign;
    loudnessField.setInputRestrictions (maxNumberLength, allowed);
    ceilingField.setInputRestrictions (maxNumberLength, allowed);

    body.addAndMakeVisible (nameField);
    body.addAndMakeVisible (loudnessField);
    body.addAndMakeVisible (ceilingField);

    // The handler may destroy this row, and with it the std::function it runs from: run a copy.
    removeButton.onClick = [remove = std::move (remove)]
    {
        auto run = remove;
        run();
    };
    body.addAndMakeVisible (removeButton);
}

TargetRow::~TargetRow()
{
    // A focused field loses its focus while it is destroyed; that must not apply half a list.
    for (auto* field : { &nameField, &loudnessField, &ceilingField })
        field->onFocusLost = nullptr;
}

StreamingTarget TargetRow::target() const
{
    return { nameField.getText().trim(), parseTargetNumber (loudnessField.getText()), parseTargetNumber (ceilingField.getText()) };
}

void TargetRow::setTop (int y, int bodyWidth)
{
    nameField.setBounds (0, y, 220, 26);
    loudnessField.setBounds (228, y, 90, 26);
    ceilingField.setBounds (326, y, 90, 26);
    // Anchored to the right edge, unlike the fields: in a body 470 wide it spans 442 to 468.
    removeButton.setBounds (bodyWidth - 28, y, 26, 26);
}

} // namespace zizivedi
