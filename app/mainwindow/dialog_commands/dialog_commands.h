#pragma once

// The dialog commands: the dialog chain and the commands this folder
// registers in it, the bar notation dialogs with the section markers and the
// beat, effect and chord dialogs. The window constructs them together and
// registers them, with the other topics' branches, in the chain's order.

#include "bar_dialogs.h"
#include "beat_dialogs.h"
#include "dialog_chain.h"

namespace zoza::window {

struct DialogCommands
{
    DialogCommands(DialogChain::Context chainContext, BarDialogs::Context barContext,
                   BeatDialogs::Context beatContext)
        : chain(std::move(chainContext))
        , bars(chain, std::move(barContext))
        , beats(chain, std::move(beatContext))
    {
    }

    DialogChain chain;
    BarDialogs bars;
    BeatDialogs beats;
};

} // namespace zoza::window
