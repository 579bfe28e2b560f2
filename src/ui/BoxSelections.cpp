/*
 * Turns the four box ids into channel settings: an id from 1 to the box's item count is written as
 * the id minus 1, and any other id leaves that field untouched.
 */
#include "ui/BoxSelections.h"

#include "settings/CommandChannel.h"

namespace Korvane
{
namespace
{
    bool isItem (int id, int itemCount) { return id >= 1 && id <= itemCount; }
} // namespace

void applyBoxSelections (CommandChannel& channel, int cl3Id, int cl4Id, int vo3Id, int vo4Id)
{
    // A click-sound id of 1 writes false and an id of 2 writes true.
    if (isItem (cl3Id, clickSoundItemCount))
        channel.setClickSound8th (cl3Id - 1 != 0);

    if (isItem (cl4Id, clickSoundItemCount))
        channel.setClickSound16th (cl4Id - 1 != 0);

    if (isItem (vo3Id, clickVolumeItemCount))
        channel.setClickVolume8th (vo3Id - 1);

    if (isItem (vo4Id, clickVolumeItemCount))
        channel.setClickVolume16th (vo4Id - 1);
}
} // namespace Korvane
