// Frame actions (AVM1 byte code) the writer puts into DoAction tags. Internal
// to the platform library.
#pragma once

#include "SwfBits.h"

namespace kirotext::swf {

// The body of a DoAction tag that stops the timeline it runs in.
const TBytes& StopActions();

// The body of a DoAction tag that stops the timeline it runs in and every
// movie clip below it, however deep, so that the picture of its frame stays.
// It defines and calls, on that timeline:
//
//     function kirotextStopAll(mc) {
//         mc.stop();
//         for (k in mc) {
//             var c = mc[k];
//             if (typeof c == "movieclip" && c._parent == mc) kirotextStopAll(c);
//         }
//     }
//     kirotextStopAll(this);
//
// Frame actions run after every clip has advanced for the frame, so the whole
// tree stops on the same frame.
const TBytes& StopAllActions();

// Whole DoAction tags of the bodies above, header included: the same bytes
// wherever they go.
const TBytes& StopActionsTag();
const TBytes& StopAllActionsTag();

} // namespace kirotext::swf
