import { useTranslation } from 'react-i18next';
import { resolvePlayUrl } from '../sources/index.js';
import { addToRecentChannels } from '../epg/index.js';

const SLOTS = [1, 2, 3, 4];

/** Whether viewer `slot` exists in `layout`: the main one always, 2 in every layout, 3 and 4 in the four-viewer ones. */
export function slotEnabled(slot, layout) {
  if (slot === 1) return true;
  if (layout === 'main') return false;
  if (layout === 'pip' || layout === 'sbs') return slot === 2;
  return slot >= 2 && slot <= 4;
}

/**
 * Sends a channel to viewer `slot`: its play address (the stored one when it
 * cannot be resolved), its name and its source's name.
 */
export async function sendChannelToSlot(channel, slot, onSendToSlot, resolve = resolvePlayUrl) {
  let url = channel.direct_url;
  let sourceName = null;
  try {
    const resolved = await resolve(channel.source_id, channel.direct_url);
    url = resolved?.url || channel.direct_url;
    sourceName = resolved?.sourceName ?? null;
  } catch {
    // the stored address still plays for most sources
  }
  onSendToSlot(slot, channel.alias || channel.name, url, sourceName);
  Promise.resolve().then(() => addToRecentChannels(channel)).catch(() => {});
}

/** The buttons 1 to 4 of a guide row in a multiview layout. */
export default function SlotButtons({ channel, layout, onPlay, onSendToSlot }) {
  const { t } = useTranslation('epg');
  return (
    <div className="guide-slot-buttons" role="group">
      {SLOTS.map((slot) => {
        const enabled = slotEnabled(slot, layout);
        let title = t('sendToViewer', { slot });
        if (slot === 1) title = t('sendToViewerMain', { slot });
        else if (!enabled) title = t('viewerUnavailable', { slot });
        return (
          <button
            key={slot}
            type="button"
            className={`guide-slot-button${slot === 1 ? ' is-main' : ''}`}
            title={title}
            aria-label={title}
            disabled={!enabled}
            onClick={(event) => {
              event.stopPropagation();
              if (slot === 1) onPlay(channel);
              else sendChannelToSlot(channel, slot, onSendToSlot);
            }}
            onKeyDown={(event) => event.stopPropagation()}
          >
            {slot}
          </button>
        );
      })}
    </div>
  );
}
