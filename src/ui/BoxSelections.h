#pragma once

namespace Korvane
{
class CommandChannel;

/** Item ids of the panel's four special-settings boxes are the field value plus 1:
    1..2 for the click sounds (CL.3, CL.4), 1..10 for the volumes (Vo.3, Vo.4). */
constexpr int clickSoundItemCount = 2;
constexpr int clickVolumeItemCount = 10;

/** Writes the four box selections into the channel's workingConfig in the order CL.3,
    CL.4, Vo.3, Vo.4, each as the selected id minus 1.

    An id of 0 means the box shows no selection, which happens after loading a device
    volume of 10 to 15 (no item exists for it). The user chose nothing else, so that
    field is left as the device holds it. Ids beyond the box's items are treated the same. */
void applyBoxSelections (CommandChannel& channel, int cl3Id, int cl4Id, int vo3Id, int vo4Id);
} // namespace Korvane
