#include "ui/common/NoticeDialog.h"

#include <atomic>

namespace zizivedi
{

namespace
{
std::atomic<bool> modalPassThrough { false };
}

void setAllowModalPassThrough (bool allow) noexcept
{
    modalPassThrough = allow;
}

void NoticeDialog::showModal (juce::Component* parent, std::function<void (int)> onResult)
{
    if (parent != nullptr)
    {
        auto* top = parent->getTopLevelComponent();
        top->addAndMakeVisible (this); // takes the dialog off the desktop
        toFront (false);
        setCentrePosition (top->getLocalBounds().getCentre());
    }
    else
    {
        setVisible (true);
    }

    enterModalState (true, onResult != nullptr ? juce::ModalCallbackFunction::create (std::move (onResult)) : nullptr, true);
}

bool NoticeDialog::canModalEventBeSentToComponent (const juce::Component* target)
{
    return isCurrentlyModal (false) && target != nullptr && modalPassThrough && target != this && target == getTopLevelComponent();
}

} // namespace zizivedi
